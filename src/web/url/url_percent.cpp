// Percent-encode sets and percent-encoding/decoding.
#include <array>

#include "web/ascii.h"
#include "web/url/url.h"
#include "web/url/url_internal.h"
#include "web/utf8.h"

namespace ph::web {
namespace url_internal {
namespace {

using Table = std::array<bool, 256>;

// The table is taken by value, so the base set stays intact and the result is always a superset of
// it.
constexpr Table withChars(Table t, std::string_view chars) {
  for (char c : chars) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr Table c0ControlSet() {
  Table t{};
  // Above 0x7E means DEL and every byte of a non-ASCII code point; the later sets inherit this, so
  // encoding can go byte by byte.
  for (int c = 0; c < 256; ++c) t[c] = c <= 0x1F || c > 0x7E;
  return t;
}

constexpr Table kC0 = c0ControlSet();
constexpr Table kFragment = withChars(kC0, " \"<>`");
// Built from kC0 rather than kFragment, because "`" is encoded in fragments but not in queries;
// kPath adds it back.
constexpr Table kQuery = withChars(kC0, " \"#<>");
constexpr Table kSpecialQuery = withChars(kQuery, "'");
constexpr Table kPath = withChars(kQuery, "?^`{}");
constexpr Table kUserinfo = withChars(kPath, "/:;=@[\\]^|");
// "%" first enters here. With the smaller sets an existing "%20" passes through unchanged, while
// this one and kForm turn it into "%2520".
constexpr Table kComponent = withChars(kUserinfo, "$%&+,");
constexpr Table kForm = withChars(kComponent, "!'()~");

constexpr const Table& table(PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::C0Control:
      return kC0;
    case PercentEncodeSet::Fragment:
      return kFragment;
    case PercentEncodeSet::Query:
      return kQuery;
    case PercentEncodeSet::SpecialQuery:
      return kSpecialQuery;
    case PercentEncodeSet::Path:
      return kPath;
    case PercentEncodeSet::Userinfo:
      return kUserinfo;
    case PercentEncodeSet::Component:
      return kComponent;
    case PercentEncodeSet::FormUrlencoded:
      return kForm;
  }
  return kC0;
}

}  // namespace

bool inEncodeSet(unsigned char c, PercentEncodeSet set) { return table(set)[c]; }

void appendEncoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
  const Table& t = table(set);
  for (char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (t[c]) {
      out += '%';
      out += kUpperHexDigits[c >> 4];
      out += kUpperHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
}

}  // namespace url_internal

std::string percentEncode(std::string_view input, PercentEncodeSet set, bool spaceAsPlus) {
  // Declared at function scope because `input` may be pointed at its buffer and is read until the
  // end.
  std::string repaired;
  if (!isValidUtf8(input)) {
    repaired = toValidUtf8(input);
    input = repaired;
  }
  std::string out;
  out.reserve(input.size());
  for (char ch : input) {
    // Tested before the set, since most sets contain the space and would yield "%20".
    if (spaceAsPlus && ch == ' ') {
      out += '+';
    } else {
      url_internal::appendEncoded(out, static_cast<unsigned char>(ch), set);
    }
  }
  return out;
}

std::string percentDecode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input, so a trailing "%4" is copied as is.
    if (input[i] == '%' && i + 2 < input.size() && isAsciiHexDigit(input[i + 1]) && isAsciiHexDigit(input[i + 2])) {
      out += char(hexValue(input[i + 1]) * 16 + hexValue(input[i + 2]));
      // With the loop's own increment this skips the whole escape. Decoded bytes are not scanned
      // again: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace ph::web
