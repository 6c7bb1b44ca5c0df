// The `ipc` URL scheme: pages POST calls to ipc://localhost/<command>, with
// the callback ids, the invoke key and the content type in headers. This
// file holds the pure decoding of a request, the pure encoding of every
// response, and the handler that joins them to dispatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/bridge_types.h"
#include "common/result.h"
#include "platform/platform.h"

namespace ph::bridge {

inline constexpr std::string_view kIpcScheme = "ipc";

// Reads a callback id: one optional "+", then one or more ASCII digits and
// nothing else, value at most 4294967295.
std::optional<CallbackId> parseCallbackId(std::string_view text);

// Whether a header value is text of visible ASCII (bytes 0x20 to 0x7E, and tab).
bool isVisibleAscii(std::string_view value);

// The command name of a request URI: the path without query and fragment,
// without its leading "/", percent-decoded and read as UTF-8 (invalid
// sequences become U+FFFD).
std::string commandNameFromUri(std::string_view uri);

// Decodes a POST request into a BridgeRequest (the checks after the method
// and web view checks, in their order; the first failing one decides the
// message). The body is moved out of `request`.
Result<BridgeRequest> decodeSchemeRequest(platform::SchemeRequest&& request);

// Responses. Each carries Access-Control-Allow-Origin "*" and
// Access-Control-Expose-Headers "Vantle-Response".
platform::SchemeResponse preflightResponse();         // OPTIONS: 200, empty
platform::SchemeResponse methodNotAllowedResponse();  // 405 text/plain
platform::SchemeResponse failureResponse(std::string_view message);  // 500 text/plain
platform::SchemeResponse encodeSchemeReply(BridgeResponse response);  // 200, "vantle-response"

inline constexpr std::string_view kMethodNotAllowedMessage = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebViewMessage = "failed to acquire webview reference";

}  // namespace ph::bridge
