#include "web/percent_decode.h"

#include <cstdint>

namespace ph::web {
namespace {

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string utf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Number of continuation bytes and the allowed range of the first one,
    // which rules out overlong forms, surrogates and values above U+10FFFF.
    size_t needed = 0;
    uint8_t lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      appendReplacement(out);
      ++i;
      continue;
    }
    // Consume continuation bytes while they fit. A byte that does not fit
    // ends the maximal subpart: it is not consumed and is read again as the
    // start of the next sequence.
    size_t j = i + 1;
    size_t seen = 0;
    while (seen < needed && j < n) {
      const auto b = static_cast<uint8_t>(bytes[j]);
      if (b < lower || b > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++j;
      ++seen;
    }
    if (seen == needed) {
      out.append(bytes.data() + i, j - i);
    } else {
      appendReplacement(out);
    }
    i = j;
  }
  return out;
}

std::string percentDecodeUtf8Lossy(std::string_view input) {
  std::string bytes;
  bytes.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = hexValue(input[i + 1]);
      const int lo = hexValue(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(input[i]);
  }
  return utf8Lossy(bytes);
}

}  // namespace ph::web
