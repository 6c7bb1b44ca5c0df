/*
 * Converts between bytes and Z85 text, four bytes to five base-85 digits, most significant first.
 * Both directions refuse input that is not a whole number of groups, so nothing is padded, and
 * empty input gives empty output. Decoding looks digits up in a table built at compile time from
 * the alphabet that encoding indexes.
 */
#include "web/z85.h"

#include <array>

namespace ph::web {
namespace {

constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  // -1 marks bytes outside the alphabet; valid digits run from 0 to 84 and fit in int8_t.
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < kZ85Alphabet.size(); ++i) {
    table[static_cast<uint8_t>(kZ85Alphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}

constexpr auto kDecode = makeDecodeTable();
static_assert(kZ85Alphabet.size() == 85);

}  // namespace

Result<std::string> z85Encode(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) {
    return fail("Z85 input length must be a multiple of 4");
  }
  std::string out(bytes.size() / 4 * 5, '\0');
  size_t o = 0;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t value = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) | (uint32_t{bytes[i + 2]} << 8) |
                     uint32_t{bytes[i + 3]};
    // Remainders come out lowest digit first, so the group is filled from its end. Bytes 00 00 01
    // 00 are 256 = 3 * 85 + 1, giving digits 0 0 0 3 1.
    for (int d = 4; d >= 0; --d) {
      out[o + d] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    o += 5;
  }
  return out;
}

Result<std::vector<uint8_t>> z85Decode(std::string_view text) {
  if (text.size() % 5 != 0) {
    return fail("Z85 text length must be a multiple of 5");
  }
  std::vector<uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum needs 64 bits
    // for the range check below to work.
    uint64_t value = 0;
    for (size_t d = 0; d < 5; ++d) {
      const int digit = kDecode[static_cast<uint8_t>(text[i + d])];
      if (digit < 0) return fail("Z85 text contains a character outside the alphabet");
      value = value * 85 + static_cast<uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return fail("Z85 group exceeds 32 bits");
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
  }
  return out;
}

}  // namespace ph::web
