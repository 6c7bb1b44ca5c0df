/*
 * Chains the URL percent-decoder and the UTF-8 repair into one call.
 */
#include "web/percent_decode.h"

#include "web/url/url.h"
#include "web/utf8.h"

namespace ph::web {

std::string percentDecodeUtf8Lossy(std::string_view input) { return toValidUtf8(percentDecode(input)); }

}  // namespace ph::web
