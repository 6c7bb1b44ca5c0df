// Helpers shared by the URL parser's source files (not a public interface).
#pragma once

#include <string>
#include <string_view>

#include "web/url.h"

namespace ph::web::url_internal {

inline bool isAsciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(int c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
inline bool isAsciiHexDigit(int c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// True when `c` (a byte) must be percent-encoded in `set`. Every byte of a
// non-ASCII code point is in every set, so encoding byte by byte gives the
// same result as encoding code points.
bool inEncodeSet(unsigned char c, PercentEncodeSet set);

// Appends `c`, percent-encoded when it is in `set`.
inline void appendEncoded(std::string& out, unsigned char c, PercentEncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (inEncodeSet(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += char(c);
  }
}

// Appends `bytes` (already valid UTF-8) percent-encoded with `set`.
void appendEncoded(std::string& out, std::string_view bytes, PercentEncodeSet set);

// True when `s` is well-formed UTF-8.
bool isValidUtf8(std::string_view s);
// Returns `s` with every maximal invalid UTF-8 subsequence replaced by
// U+FFFD (the "UTF-8 decode" error handling).
std::string toValidUtf8(std::string_view s);

}  // namespace ph::web::url_internal
