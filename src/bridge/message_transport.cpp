/*
 * Turns a posted JSON text into a DecodedMessage, and a BridgeResponse into the script that
 * answers it. Both decoders share decodeMessage, which has the text parsed and then passes the
 * values one at a time to readMember in kMembers order; the first value that fails ends the
 * decoding with its error. On the way back, encodeMessageReply picks the callback id, valueForm
 * chooses how the value is written, and runCallbackScript joins the two. The functions keep no
 * state between calls.
 */
#include "bridge/message_transport.h"

#include <array>

#include "bridge/json_reader.h"
#include "web/ascii.h"

namespace ph::bridge {

namespace {

std::string typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer";
    case Json::value_t::number_float:
      return "floating point number";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "value";
  }
}

Error invalidType(const Json& v, std::string_view member, std::string_view expected) {
  return fail("invalid type: " + typeName(v) + " for `" + std::string(member) + "`, expected " + std::string(expected));
}

// Integers out of range give a range error, other kinds a type error: 4294967296 and -1 are
// "invalid value", while 1.5 and "7" are "invalid type". The range test runs on the 64-bit number,
// before the cast, so 4294967296 can't wrap to 0.
Result<CallbackId> readId(const Json& v, std::string_view member) {
  if (v.is_number_unsigned()) {
    auto n = v.get<Json::number_unsigned_t>();
    if (n <= UINT32_MAX) return static_cast<CallbackId>(n);
    return fail("invalid value: integer " + std::to_string(n) + " for `" + std::string(member) + "`, expected a u32");
  }
  if (v.is_number_integer()) {  // negative (non-negative integers are read as unsigned)
    return fail("invalid value: integer " + std::to_string(v.get<Json::number_integer_t>()) + " for `" +
                std::string(member) + "`, expected a u32");
  }
  return invalidType(v, member, "a u32");
}

bool isTokenChar(unsigned char c) {
  if (web::isAsciiAlnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

// Any byte but the controls (tab allowed) and DEL.
bool isHeaderValue(std::string_view value) {
  // The loop variable is unsigned so that bytes from 0x80 up pass; as a signed char they would be
  // negative and fall below 0x20. An empty value passes.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// A null counts as no options, and members with other names are passed over. A failure can leave
// some headers already in `out`; decodeMessage then returns the error and drops `out`.
Result<void> readOptions(const Json& v, DecodedMessage& out) {
  if (v.is_null()) return {};
  if (!v.is_object()) return invalidType(v, "options", "an object");
  // Repeated members were refused by the reader.
  for (const auto& [name, value] : v.items()) {
    if (name == "headers") {
      if (!value.is_object()) return invalidType(value, "headers", "an object of strings");
      for (const auto& [hname, hvalue] : value.items()) {
        if (!isHeaderName(hname)) return fail("invalid header name `" + hname + "`");
        if (!hvalue.is_string()) return invalidType(hvalue, "headers." + hname, "a string");
        const auto& s = hvalue.get_ref<const std::string&>();
        if (!isHeaderValue(s)) return fail("invalid header value for `" + hname + "`");
        out.headers.push_back({hname, s});
      }
    } else if (name == "customProtocolIpcBlocked") {
      if (!value.is_boolean()) return invalidType(value, "customProtocolIpcBlocked", "a boolean");
      out.customProtocolIpcBlocked = value.get<bool>();
    }
  }
  return {};
}

Result<void> readString(const Json& v, std::string_view member, std::string& out) {
  if (!v.is_string()) return invalidType(v, member, "a string");
  out = v.get<std::string>();
  return {};
}

// The positions matter: they are the case numbers in readMember, the places in the array form, and
// the indices 3 (payload) and 4 (options) used by the decoders below. They also settle which error
// is reported when several members are wrong.
constexpr std::array<std::string_view, 6> kMembers = {"cmd",     "callback", "error",
                                                      "payload", "options",  "__VANTLE_INVOKE_KEY__"};

Result<void> readMember(size_t index, Json& v, DecodedMessage& out) {
  switch (index) {
    case 0:
      return readString(v, kMembers[0], out.cmd);
    case 1: {
      auto id = readId(v, "callback");
      if (!id) return id.error();
      out.callback = *id;
      return {};
    }
    case 2: {
      auto id = readId(v, "error");
      if (!id) return id.error();
      out.error = *id;
      return {};
    }
    case 3:
      // Moved out of the parsed tree, which decodeMessage owns and discards, so a large payload
      // isn't copied. This is why `v` isn't const.
      out.payload = std::move(v);
      return {};
    case 4:
      return readOptions(v, out);
    default:
      return readString(v, kMembers[5], out.invokeKey);
  }
}

}  // namespace

namespace {

Result<DecodedMessage> decodeMessage(std::string_view text, JsonReadOptions options) {
  auto parsed = readJson(text, options);
  if (!parsed) return parsed.error();
  Json& root = parsed.value();
  DecodedMessage out;

  if (root.is_array()) {
    auto& arr = root.get_ref<Json::array_t&>();
    // The array form can't leave options out as the object form can; a null in that place has the
    // same effect.
    if (arr.size() != kMembers.size()) {
      return fail("invalid length " + std::to_string(arr.size()) + ", expected an array of 6 values");
    }
    for (size_t i = 0; i < arr.size(); ++i) {
      if (auto r = readMember(i, arr[i], out); !r) return r.error();
    }
    return out;
  }
  if (!root.is_object()) return fail("invalid type: " + typeName(root) + ", expected a message object");

  auto& obj = root.get_ref<Json::object_t&>();
  // Walks the known names, not the object's own members, so errors come in a fixed order and
  // unknown names are ignored. A missing payload is an error, but a payload of null is accepted.
  for (size_t i = 0; i < kMembers.size(); ++i) {
    auto it = obj.find(kMembers[i]);
    if (it == obj.end()) {
      if (i == 4) continue;  // options is optional
      return fail("missing field `" + std::string(kMembers[i]) + "`");
    }
    if (auto r = readMember(i, it->second, out); !r) return r.error();
  }
  return out;
}

}  // namespace

Result<DecodedMessage> decodeMessageText(std::string_view text) { return decodeMessage(text, {}); }

Result<DecodedMessage> decodeMessageEnvelope(std::string_view text) {
  JsonReadOptions options;
  // The payload is named twice: by member for the object form, by position for the array form.
  options.unbuiltMember = kMembers[3];
  options.unbuiltIndex = 3;
  return decodeMessage(text, options);
}

std::optional<std::string> postedString(std::string_view postedJson) {
  // Cheap refusal of anything that is not a string before reading it.
  size_t first = postedJson.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || postedJson[first] != '"') return std::nullopt;
  auto value = readJson(postedJson);
  if (!value || !value->is_string()) return std::nullopt;
  return std::move(value->get_ref<std::string&>());
}

std::string byteArrayJson(std::string_view bytes) {
  std::string out;
  // A byte takes at most three digits and a comma, so four per byte plus the brackets is enough
  // and the string doesn't grow again.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(static_cast<unsigned char>(bytes[i]));
  }
  out += ']';
  return out;
}

std::string valueForm(std::string_view jsonText) {
  // The size test comes first, so front() isn't reached on an empty text. Long strings and other
  // scalars stay plain.
  if (jsonText.size() <= kWrapThreshold || (jsonText.front() != '{' && jsonText.front() != '[')) {
    return std::string(jsonText);
  }
  std::string wrapped;
  wrapped.reserve(jsonText.size() + jsonText.size() / 16 + 16);
  wrapped += "JSON.parse('";
  for (char c : jsonText) {
    switch (c) {
      // A backslash is doubled because the script string takes one level away before JSON.parse
      // reads the text.
      case '\\':
        wrapped += "\\\\";
        break;
      case '\'':
        wrapped += "\\'";
        break;
      // Line breaks may stand between tokens of a valid JSON text but would
      // end a single-quoted script string.
      case '\n':
        wrapped += "\\n";
        break;
      case '\r':
        wrapped += "\\r";
        break;
      default:
        wrapped += c;
    }
  }
  wrapped += "')";
  // Measured after escaping, which can lengthen the text; past the limit the plain form is used.
  if (wrapped.size() > kWrappedLengthLimit) return std::string(jsonText);
  return wrapped;
}

std::string runCallbackScript(CallbackId id, std::string_view valueText) {
  std::string s = "window.__VANTLE_INTERNALS__.runCallback(";
  s += std::to_string(id);
  s += ", ";
  s += valueText;
  s += ')';
  return s;
}

std::string consoleErrorScript(std::string_view readerMessage) {
  std::string message = "JSON error: ";
  message += readerMessage;
  return "console.error(" + dumpJson(Json(std::move(message))) + ")";
}

std::string encodeMessageReply(CallbackId callback, CallbackId error, const BridgeResponse& response) {
  CallbackId id = callback;
  std::string value;
  switch (response.kind()) {
    case BridgeResponse::Kind::OkJson:
      // The body goes into script as it stands, so text that fails the check is reported through
      // the error callback instead.
      if (auto valid = checkJson(response.data()); !valid) {
        id = error;
        value = dumpJson(Json("JSON error: " + valid.error().message));
        return runCallbackScript(id, value);
      }
      return runCallbackScript(id, valueForm(response.data()));
    case BridgeResponse::Kind::OkBytes:
      value = byteArrayJson(response.data());
      break;
    case BridgeResponse::Kind::Error:
      id = error;
      value = dumpJson(response.errorValue());
      break;
  }
  return runCallbackScript(id, valueForm(value));
}

}  // namespace ph::bridge
