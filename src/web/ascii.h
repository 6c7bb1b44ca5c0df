// ASCII character classes, case mapping and hex digits: the one home of
// these helpers for every layer. Bytes and code points above 0x7F belong to
// no class and map to themselves.
#pragma once

#include <string>
#include <string_view>

namespace ph::web {

constexpr bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiAlpha(char32_t c) { return isAsciiUpper(c) || isAsciiLower(c); }
constexpr bool isAsciiAlnum(char32_t c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr bool isAsciiHexDigit(char32_t c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char asciiLower(char c) { return isAsciiUpper(static_cast<unsigned char>(c)) ? char(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return isAsciiLower(static_cast<unsigned char>(c)) ? char(c - 'a' + 'A') : c; }

// The value of hex digit `c`, or -1 when `c` is not one.
constexpr int hexValue(char32_t c) {
  if (isAsciiDigit(c)) return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// Upper-case hex digits, as percent-encoding writes them.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

std::string asciiLowercase(std::string_view s);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace ph::web
