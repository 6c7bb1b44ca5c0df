// The `ipc` URL scheme: pages POST calls to ipc://localhost/<command>, with
// the callback ids, the invoke key and the content type in headers. This
// file holds the pure decoding of a request, the pure encoding of every
// response, and the handler that joins them to dispatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// How the body of a call is read: raw bytes, or one JSON document.
enum class SchemeBodyKind { OctetStream, Json };

// A POST request decoded from everything but its body. `request.body` is
// still empty; the body is read only once the invoke key has been checked.
struct DecodedSchemeHeaders {
  BridgeRequest request;
  SchemeBodyKind bodyKind = SchemeBodyKind::OctetStream;
};

// The header checks of a POST request, in their order (command name,
// content type, invoke key, Origin, callback ids, then whether the content
// type is one the bridge reads); the first failing one decides the message.
// The headers are moved out of `request`.
Result<DecodedSchemeHeaders> decodeSchemeHeaders(platform::SchemeRequest& request);

// Places the body into the request: raw bytes as they are, or JSON (an
// empty body is the empty object; nesting limit 128).
Result<void> decodeSchemeBody(DecodedSchemeHeaders& decoded, std::string body);

// Both steps at once.
Result<BridgeRequest> decodeSchemeRequest(platform::SchemeRequest&& request, std::string body);

// Responses. Each carries Access-Control-Allow-Origin "*" and
// Access-Control-Expose-Headers "Vantle-Response".
platform::SchemeResponse preflightResponse();                        // OPTIONS: 200, empty
platform::SchemeResponse methodNotAllowedResponse();                 // 405 text/plain
platform::SchemeResponse failureResponse(std::string_view message);  // 500 text/plain
// 413 text/plain: a body longer than `limit` bytes is not read to its end.
platform::SchemeResponse bodyTooLargeResponse(std::size_t limit);
platform::SchemeResponse encodeSchemeReply(BridgeResponse response);  // 200, "vantle-response"

inline constexpr std::string_view kMethodNotAllowedMessage = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebViewMessage = "failed to acquire webview reference";
inline constexpr std::string_view kBodyReadFailedMessage = "failed to read the request body";

}  // namespace ph::bridge
