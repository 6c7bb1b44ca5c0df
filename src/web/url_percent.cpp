// Percent-encode sets, percent-encoding/decoding and UTF-8 repair.
#include <array>

#include "web/url.h"
#include "web/url_internal.h"

namespace ph::web {
namespace url_internal {
namespace {

using Table = std::array<bool, 256>;

// Takes the table by value, so each set extends a copy of a smaller one and the base stays
// unchanged.
constexpr Table withChars(Table t, std::string_view chars) {
  for (char c : chars) t[static_cast<unsigned char>(c)] = true;
  return t;
}

constexpr Table c0ControlSet() {
  Table t{};
  // Marks DEL and every byte from 0x80 up as well, so all bytes of a multi-byte UTF-8 character
  // are encoded in each set derived from this one.
  for (int c = 0; c < 256; ++c) t[c] = c <= 0x1F || c > 0x7E;
  return t;
}

constexpr Table kC0 = c0ControlSet();
constexpr Table kFragment = withChars(kC0, " \"<>`");
constexpr Table kQuery = withChars(kC0, " \"#<>");
constexpr Table kSpecialQuery = withChars(kQuery, "'");
constexpr Table kPath = withChars(kQuery, "?^`{}");
constexpr Table kUserinfo = withChars(kPath, "/:;=@[\\]^|");
// "%" enters here. The smaller sets leave an existing "%41" untouched, while this one and the form
// set turn it into "%2541".
constexpr Table kComponent = withChars(kUserinfo, "$%&+,");
// The ASCII characters that remain unencoded are letters, digits and "*-._".
constexpr Table kForm = withChars(kComponent, "!'()~");

constexpr const Table& table(PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::C0Control: return kC0;
    case PercentEncodeSet::Fragment: return kFragment;
    case PercentEncodeSet::Query: return kQuery;
    case PercentEncodeSet::SpecialQuery: return kSpecialQuery;
    case PercentEncodeSet::Path: return kPath;
    case PercentEncodeSet::Userinfo: return kUserinfo;
    case PercentEncodeSet::Component: return kComponent;
    case PercentEncodeSet::FormUrlencoded: return kForm;
  }
  // Reached only for a value outside the enumerators.
  return kC0;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there
// starts no valid sequence; `bad` gets how many bytes form the maximal
// invalid subpart to replace with one U+FFFD.
size_t validSequence(std::string_view s, size_t i, size_t& bad) {
  const unsigned char b = s[i];
  bad = 1;
  if (b < 0x80) return 1;
  size_t need;
  // The bounds apply to the first continuation byte and are narrowed for four lead bytes: E0 and
  // F0 to exclude overlong forms, ED to exclude surrogates, F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  size_t j = i + 1;
  for (size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) { bad = j - i; return 0; }
    const unsigned char c = s[j];
    // The offending byte is not counted, so it is read again as a possible lead. For ED A0 80 the
    // A0 exceeds 9F, bad is 1, and the three bytes give three replacements.
    if (c < lo || c > hi) { bad = j - i; return 0; }
    // Later continuation bytes have the full 80 to BF range again.
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

bool inEncodeSet(unsigned char c, PercentEncodeSet set) { return table(set)[c]; }

void appendEncoded(std::string& out, std::string_view bytes, PercentEncodeSet set) {
  const Table& t = table(set);
  for (char ch : bytes) {
    // A plain char may be signed, and a negative value would index outside the table.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (t[c]) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }
    const size_t len = validSequence(s, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0, bad = 0;
  while (i < s.size()) {
    const size_t len = validSequence(s, i, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop advances on invalid input too.
      i += bad;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace url_internal

std::string percentEncode(std::string_view input, PercentEncodeSet set, bool spaceAsPlus) {
  std::string repaired;
  if (!url_internal::isValidUtf8(input)) {
    repaired = url_internal::toValidUtf8(input);
    // The view now refers to repaired, which is declared outside the block so that it outlives the
    // loop below.
    input = repaired;
  }
  std::string out;
  out.reserve(input.size());
  for (char ch : input) {
    // Tested before the table, so a space becomes "+" whichever set is in use.
    if (spaceAsPlus && ch == ' ') {
      out += '+';
    } else {
      url_internal::appendEncoded(out, static_cast<unsigned char>(ch), set);
    }
  }
  return out;
}

std::string percentDecode(std::string_view input) {
  using url_internal::hexValue;
  using url_internal::isAsciiHexDigit;
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands: "%4" and "%zz" come out
    // unchanged. Decoding is a single pass, so "%2541" gives "%41", and the result may hold bytes
    // that are not valid UTF-8.
    if (input[i] == '%' && i + 2 < input.size() && isAsciiHexDigit(input[i + 1]) &&
        isAsciiHexDigit(input[i + 2])) {
      out += char(hexValue(input[i + 1]) * 16 + hexValue(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace ph::web
