// Percent-decoding of URL paths into UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace ph::web {

// Percent-decodes `input` and reads the result as UTF-8 text:
//   1. every "%" followed by two hexadecimal digits (either case) becomes the
//      byte they spell; a "%" without two hexadecimal digits after it is kept
//      as it is, and the characters after it are processed normally;
//   2. the bytes are then repaired with toValidUtf8() (web/utf8.h).
// Used for request paths (local content and bridge command names).
std::string percentDecodeUtf8Lossy(std::string_view input);

}  // namespace ph::web
