// Percent-decoding of URL paths and lossy UTF-8 decoding of byte strings.
#pragma once

#include <string>
#include <string_view>

namespace ph::web {

// Replaces every invalid UTF-8 sequence in `bytes` with U+FFFD and returns
// valid UTF-8. Invalid input is replaced per maximal subpart, exactly as the
// WHATWG Encoding Standard's "UTF-8 decode without BOM" does (one U+FFFD per
// maximal prefix of a well-formed sequence, one per other bad byte). A
// leading byte order mark is kept, like any other character. Valid input is
// returned unchanged.
std::string utf8Lossy(std::string_view bytes);

// Percent-decodes `input` and reads the result as UTF-8 text:
//   1. every "%" followed by two hexadecimal digits (either case) becomes the
//      byte they spell; a "%" without two hexadecimal digits after it is kept
//      as it is, and the characters after it are processed normally;
//   2. the bytes are then decoded with utf8Lossy().
// Used for request paths (local content and bridge command names).
std::string percentDecodeUtf8Lossy(std::string_view input);

}  // namespace ph::web
