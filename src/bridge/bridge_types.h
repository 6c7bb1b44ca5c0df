// The values that cross the page/native boundary: one decoded call
// (BridgeRequest), its payload (BridgeBody), its reply (BridgeResponse) and
// the per-run invoke key that proves a call comes from our page scripts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/platform.h"
#include "web/url/url.h"

namespace ph::bridge {

using Json = nlohmann::json;

// Names a function the page registered on its side; decimal on the wire.
using CallbackId = uint32_t;

// Header names and fixed names shared with the page scripts.
inline constexpr std::string_view kInvokeKeyHeader = "Vantle-Invoke-Key";
inline constexpr std::string_view kCallbackHeader = "Vantle-Callback";
inline constexpr std::string_view kErrorHeader = "Vantle-Error";
inline constexpr std::string_view kResponseHeader = "Vantle-Response";
inline constexpr std::string_view kInvokeKeyMember = "__VANTLE_INVOKE_KEY__";

// The payload of a call: one JSON value, or raw bytes.
class BridgeBody {
 public:
  BridgeBody() : v_(Json::object()) {}
  static BridgeBody json(Json value) { return BridgeBody(std::move(value)); }
  static BridgeBody raw(std::string bytes) { return BridgeBody(std::move(bytes)); }

  bool isJson() const { return v_.index() == 0; }
  bool isRaw() const { return v_.index() == 1; }
  const Json& json() const { return std::get<0>(v_); }
  Json& json() { return std::get<0>(v_); }
  const std::string& raw() const { return std::get<1>(v_); }
  std::string& raw() { return std::get<1>(v_); }

 private:
  explicit BridgeBody(Json value) : v_(std::in_place_index<0>, std::move(value)) {}
  explicit BridgeBody(std::string bytes) : v_(std::in_place_index<1>, std::move(bytes)) {}
  std::variant<Json, std::string> v_;
};

// One decoded page-to-native call.
struct BridgeRequest {
  std::string cmd;          // full command name ("plugin:window|close" or a bare name)
  CallbackId callback = 0;  // receives a success reply
  CallbackId error = 0;     // receives an error reply
  web::Url url;             // the caller: Origin header, or the sender's address
  BridgeBody body;
  platform::Headers headers;  // in order; names may repeat
  std::string invokeKey;      // as presented by the page

  // The value of the first header named `name` (ASCII case-insensitive).
  const std::string* header(std::string_view name) const;
};

// The reply to one call.
class BridgeResponse {
 public:
  enum class Kind { OkJson, OkBytes, Error };

  // An already serialized JSON document, sent unchanged.
  static BridgeResponse okJson(std::string jsonText) { return {Kind::OkJson, std::move(jsonText), {}}; }
  static BridgeResponse okBytes(std::string bytes) { return {Kind::OkBytes, std::move(bytes), {}}; }
  static BridgeResponse error(Json value) { return {Kind::Error, {}, std::move(value)}; }
  // A refusal: the error whose value is a JSON string holding `message`.
  static BridgeResponse refusal(std::string message) { return error(Json(std::move(message))); }

  Kind kind() const { return kind_; }
  bool isOk() const { return kind_ != Kind::Error; }
  const std::string& data() const { return data_; }  // OkJson text or OkBytes bytes
  std::string& data() { return data_; }
  const Json& errorValue() const { return error_; }

 private:
  BridgeResponse(Kind kind, std::string data, Json error)
      : kind_(kind), data_(std::move(data)), error_(std::move(error)) {}
  Kind kind_;
  std::string data_;
  Json error_;
};

// The invoke key: 20 Z85 characters encoding 16 random bytes, drawn once per
// run. It is compared on every call and never written anywhere.
class InvokeKey {
 public:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  // Draws 16 bytes with getentropy(3); fails when the entropy source fails.
  static Result<InvokeKey> generate();

  const std::string& text() const { return text_; }
  // Exact comparison whose time does not depend on where the texts differ.
  bool matches(std::string_view presented) const;

 private:
  std::string text_;
};

// Compact JSON serialisation; invalid UTF-8 in strings becomes U+FFFD, so it
// never throws.
std::string dumpJson(const Json& value);

// ASCII case-insensitive comparison of header names.
bool headerNameEquals(std::string_view a, std::string_view b);

}  // namespace ph::bridge
