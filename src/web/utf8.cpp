#include "web/utf8.h"

#include <cstdint>

namespace ph::web {
namespace {

// The continuation bytes a lead byte wants and the range its first
// continuation byte must lie in; that range rules out overlong forms,
// surrogates and values above U+10FFFF. `needed` is 0 for a byte that
// leads no sequence.
struct LeadByte {
  size_t needed = 0;
  uint8_t lower = 0x80;
  uint8_t upper = 0xBF;
};

LeadByte leadByte(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {};
}

// How many bytes from `i` on fit the sequence its lead byte starts: the
// whole sequence when it is well-formed, otherwise its maximal subpart
// (at least the lead byte). `complete` says which.
size_t fittingBytes(std::string_view s, size_t i, bool& complete) {
  const auto lead = static_cast<uint8_t>(s[i]);
  complete = lead < 0x80;
  if (complete) return 1;
  LeadByte want = leadByte(lead);
  if (want.needed == 0) return 1;
  size_t j = i + 1;
  size_t seen = 0;
  while (seen < want.needed && j < s.size()) {
    const auto b = static_cast<uint8_t>(s[j]);
    if (b < want.lower || b > want.upper) break;
    want.lower = 0x80;
    want.upper = 0xBF;
    ++j;
    ++seen;
  }
  complete = seen == want.needed;
  return j - i;
}

}  // namespace

size_t utf8SequenceLength(std::string_view s, size_t i) {
  bool complete = false;
  const size_t n = fittingBytes(s, i, complete);
  return complete ? n : 0;
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    bool complete = false;
    // A byte that does not fit ends the maximal subpart and is read again
    // as the start of the next sequence.
    const size_t n = fittingBytes(bytes, i, complete);
    if (complete) {
      out.append(bytes.substr(i, n));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += n;
  }
  return out;
}

char32_t decodeUtf8At(std::string_view s, size_t i, size_t& next) {
  auto b = [&](size_t k) -> char32_t { return k < s.size() ? static_cast<uint8_t>(s[k]) : 0x80; };
  const char32_t c = b(i);
  if (c < 0x80) {
    next = i + 1;
    return c;
  }
  if (c < 0xE0) {
    next = i + 2;
    return ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
  }
  if (c < 0xF0) {
    next = i + 3;
    return ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
  }
  next = i + 4;
  return ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace ph::web
