// Helpers shared by the URL parser's source files (not a public interface).
#pragma once

#include <string>
#include <string_view>

#include "web/ascii.h"
#include "web/url/url.h"
#include "web/utf8.h"

namespace ph::web::url_internal {

// True when `c` (a byte) must be percent-encoded in `set`. Every byte of a
// non-ASCII code point is in every set, so encoding byte by byte gives the
// same result as encoding code points.
bool inEncodeSet(unsigned char c, PercentEncodeSet set);

// Appends `c`, percent-encoded when it is in `set`.
inline void appendEncoded(std::string& out, unsigned char c, PercentEncodeSet set) {
  if (inEncodeSet(c, set)) {
    out += '%';
    out += kUpperHexDigits[c >> 4];
    out += kUpperHexDigits[c & 15];
  } else {
    out += char(c);
  }
}

// Appends `bytes` (already valid UTF-8) percent-encoded with `set`.
void appendEncoded(std::string& out, std::string_view bytes, PercentEncodeSet set);

}  // namespace ph::web::url_internal
