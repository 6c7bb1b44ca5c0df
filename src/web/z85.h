// Z85, the ZeroMQ Base-85 text encoding (ZeroMQ RFC 32): each group of four
// bytes, read as a big-endian 32-bit number, becomes five characters of the
// alphabet below, most significant digit first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace ph::web {

// The 85 digits, value 0 to 84.
inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Fails when the length is not a multiple of 4.
Result<std::string> z85Encode(std::span<const uint8_t> bytes);

// Fails when the length is not a multiple of 5, when a character is not in
// the alphabet, or when a group spells a value above 0xFFFFFFFF.
Result<std::vector<uint8_t>> z85Decode(std::string_view text);

}  // namespace ph::web
