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

// The page scripts put the invoke key last in every message they post, as
// the member `"__VANTLE_INVOKE_KEY__":"<key>"` before the closing brace; in
// the array form of a message the key is the last value. So whether a text
// is keyed can be told from its last characters alone. The key is compared
// as InvokeKey::matches compares it.
bool endsWithInvokeKey(std::string_view tail, const InvokeKey& invokeKey);
// The key a text's last characters present in that place (as written,
// still JSON-escaped), or nullopt when they end in no key.
std::optional<std::string> presentedKeyInTail(std::string_view tail);

// The error callback id of a message, read from its first characters only:
// the `error` member of a top-level object, or the third value of a
// top-level array, when it comes before `head` ends. Lets a call that is
// refused before it is read still get an answer.
std::optional<CallbackId> peekErrorId(std::string_view head);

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
