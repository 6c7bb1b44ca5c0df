// The `ipc` script message handler: the fallback transport. The page posts
// one JSON text (an object, or an array of the same six values in order);
// replies go back as evaluated script. This file holds the pure decoding of
// a message and the pure encoding of every reply script.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_types.h"
#include "common/result.h"

namespace ph::bridge {

// A decoded message, before the sender's URL is attached.
struct DecodedMessage {
  std::string cmd;
  CallbackId callback = 0;
  CallbackId error = 0;
  Json payload;
  platform::Headers headers;              // from options.headers, in order
  bool customProtocolIpcBlocked = false;  // accepted, no effect here
  std::string invokeKey;
};

// Decodes the message text (nesting limit 128, repeated members refused,
// members with other names skipped). The error is the reader's message,
// without the "JSON error: " prefix.
Result<DecodedMessage> decodeMessageText(std::string_view text);

// The same checks, with the same messages, without building the payload
// (`payload` is null): enough to see the invoke key before a large payload
// takes memory.
Result<DecodedMessage> decodeMessageEnvelope(std::string_view text);

// The platform gives the posted value as JSON text: the message text when
// that value is a string, nullopt otherwise (such messages are dropped).
std::optional<std::string> postedString(std::string_view postedJson);

// Reply scripts.
inline constexpr size_t kWrapThreshold = 10240;  // longer values are wrapped
inline constexpr size_t kWrappedLengthLimit = 1073741821;

// "window.__VANTLE_INTERNALS__.runCallback(<id>, <value>)" for a reply.
std::string encodeMessageReply(CallbackId callback, CallbackId error, const BridgeResponse& response);
// The value form: plain JSON text, or JSON.parse('...') for long objects
// and arrays.
std::string valueForm(std::string_view jsonText);
// "window.__VANTLE_INTERNALS__.runCallback(<id>, <value text>)".
std::string runCallbackScript(CallbackId id, std::string_view valueText);
// "console.error(<JSON string "JSON error: " + message>)".
std::string consoleErrorScript(std::string_view readerMessage);
// The JSON array of byte values, without spaces: "[0,1,255]".
std::string byteArrayJson(std::string_view bytes);

}  // namespace ph::bridge
