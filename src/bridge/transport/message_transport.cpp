/*
 * Translates between the texts of the message transport and the bridge's types. Incoming text is
 * parsed by readJson() and its six members, given as an object or an array, are checked one by one
 * into a DecodedMessage; the first fault ends the decoding with a message naming it. Beside this
 * full path, the functions on the tail and the head of a text find the key or the error id without
 * reading the rest. Outgoing replies become a script that calls one of the page's two callbacks
 * with a value written as a script expression.
 */
#include "bridge/transport/message_transport.h"

#include <array>

#include "bridge/transport/json_reader.h"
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

// Accepts 0 to 4294967295. 4294967296 and -1 are reported as invalid values, while 1.0 is an
// invalid type, because the parser delivers it as a float.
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
  // CR and LF are refused with the other controls; bytes from 0x80 up pass, and so does an empty
  // value.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Result<void> readOptions(const Json& v, DecodedMessage& out) {
  // Null counts as no options, which lets the array form, where the place cannot be left out, go
  // without them. Option names not known here are ignored.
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

// The position in this table is the index that readMember() switches on, the order of the array
// form, and the order in which faults are reported. Index 4 in decodeMessage() and index 2 in
// ErrorIdPeek rely on it too, so a change here has to be made there as well.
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

Result<DecodedMessage> decodeMessage(std::string_view text) {
  auto parsed = readJson(text);
  if (!parsed) return parsed.error();
  Json& root = parsed.value();
  DecodedMessage out;

  if (root.is_array()) {
    auto& arr = root.get_ref<Json::array_t&>();
    // The array form has no names to tell a gap by, so it must hold all six values.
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
  // Goes by the table, not by the text: an object without `cmd` and `error` is reported as missing
  // `cmd`, whatever its own order. Members outside the table are ignored.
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

Result<DecodedMessage> decodeMessageText(std::string_view text) { return decodeMessage(text); }

namespace {

// These pieces are compared byte for byte, so the key must be the last member or element, with no
// white space around it.
constexpr std::string_view kKeyMember = R"("__VANTLE_INVOKE_KEY__":")";
constexpr std::string_view kObjectEnd = R"("})";
constexpr std::string_view kArrayEnd = R"("])";

// Follows the top level of a JSON text until the error id shows; stops there.
struct ErrorIdPeek {
  std::optional<CallbackId> found;
  std::size_t depth = 0;
  bool arrayRoot = false;
  std::size_t index = 0;  // values seen at the top level of an array
  bool atErrorMember = false;

  // A value at the top level: the error id, or a value that is not one.
  bool topValue(std::optional<Json::number_unsigned_t> n) {
    // In `["run",7,8,...]` the values get index 0, 1 and 2, so 8 is the error id. In an object the
    // name seen just before decides. Returning false ends the parse, so nothing after the id is
    // read, whether or not it was a usable u32.
    bool isError = arrayRoot ? index++ == 2 : atErrorMember;
    atErrorMember = false;
    if (!isError) return true;
    if (n && *n <= UINT32_MAX) found = static_cast<CallbackId>(*n);
    return false;
  }
  bool scalar(std::optional<Json::number_unsigned_t> n = std::nullopt) { return depth == 1 ? topValue(n) : true; }
  bool open(bool array) {
    if (depth == 0) arrayRoot = array;
    // A container at the top level is a value there as well: it takes up an index in an array, and
    // as the error member it ends the search with nothing found.
    if (depth == 1 && !topValue(std::nullopt)) return false;
    ++depth;
    return true;
  }

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(Json::number_integer_t) { return scalar(); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(v); }
  bool number_float(Json::number_float_t, const std::string&) { return scalar(); }
  bool string(std::string&) { return scalar(); }
  bool binary(Json::binary_t&) { return scalar(); }
  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  // Back at depth 0 the document is over, and false stops the parser there.
  bool end_object() { return --depth > 0; }
  bool end_array() { return --depth > 0; }
  bool key(std::string& k) {
    // Names in nested objects are passed over, so an `error` inside the payload is not mistaken
    // for the call's own.
    if (depth == 1) atErrorMember = k == "error";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

// Tries the object form, then the array form. In each the key's place follows from its length
// alone: the object form adds 25 characters before and 2 after, so a key of 32 needs a tail of at
// least 59. A shorter tail does not match.
bool endsWithInvokeKey(std::string_view tail, const InvokeKey& invokeKey) {
  const size_t keySize = invokeKey.text().size();
  auto endsWith = [&](std::string_view before, std::string_view after) {
    size_t size = before.size() + keySize + after.size();
    if (tail.size() < size) return false;
    std::string_view end = tail.substr(tail.size() - size);
    return end.starts_with(before) && end.ends_with(after) && invokeKey.matches(end.substr(before.size(), keySize));
  };
  return endsWith(kKeyMember, kObjectEnd) || endsWith(R"(,")", kArrayEnd);
}

std::optional<std::string> presentedKeyInTail(std::string_view tail) {
  if (tail.ends_with(kObjectEnd)) {
    // If the member starts before the piece of text given here, it is not found and no key is
    // reported. What is returned is the raw JSON text, with its escapes left in.
    size_t at = tail.rfind(kKeyMember);
    if (at == std::string_view::npos) return std::nullopt;
    size_t from = at + kKeyMember.size();
    return std::string(tail.substr(from, tail.size() - kObjectEnd.size() - from));
  }
  if (tail.ends_with(kArrayEnd)) {
    // The last string of the array: back to its opening quote.
    size_t close = tail.size() - kArrayEnd.size();
    for (size_t i = close; i-- > 0;) {
      if (tail[i] != '"') continue;
      // A quote after an odd number of backslashes is escaped and belongs to the string. In
      // `,"x\"y"]` the scan passes the quote before `y`, which has one backslash, and stops at the
      // one after the comma, giving `x\"y`.
      size_t slashes = 0;
      while (i > slashes && tail[i - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) return std::string(tail.substr(i + 1, close - i - 1));
    }
  }
  return std::nullopt;
}

std::optional<CallbackId> peekErrorId(std::string_view head) {
  ErrorIdPeek peek;
  try {
    // The result is ignored on purpose: the parse normally ends with false, either because the id
    // was reached or because the head breaks off in mid-document. Only `found` tells them apart.
    Json::sax_parse(head.begin(), head.end(), &peek, Json::input_format_t::json, false, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return peek.found;
}

std::string byteArrayJson(std::string_view bytes) {
  std::string out;
  // A byte takes at most three digits and a comma, and the brackets two more, so the string does
  // not grow again. The bytes 0x01 0xFF give `[1,255]`.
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
  // The length test comes first and also catches an empty text, for which front() would be
  // undefined. Long strings and numbers stay as they are; only objects and arrays are wrapped.
  if (jsonText.size() <= kWrapThreshold || (jsonText.front() != '{' && jsonText.front() != '[')) {
    return std::string(jsonText);
  }
  std::string wrapped;
  wrapped.reserve(jsonText.size() + jsonText.size() / 16 + 16);
  wrapped += "JSON.parse('";
  for (char c : jsonText) {
    switch (c) {
      // The text is unescaped twice, by the script engine and then by JSON.parse, so a JSON `\n`
      // has to be written `\\n` for the parser to see its escape. `{"a":"it's"}` becomes
      // `JSON.parse('{"a":"it\'s"}')`.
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
  // Measured after escaping, which can nearly double a text full of backslashes or quotes. Over
  // the limit the plain text is used, which is a script expression too.
  if (wrapped.size() > kWrappedLengthLimit) return std::string(jsonText);
  return wrapped;
}

// `valueText` goes into the script unquoted, so the caller must pass a complete expression, such
// as valid JSON or the result of valueForm().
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
  // Dumping the message as a JSON string escapes the quotes and line breaks it may hold, which
  // would otherwise break the script.
  return "console.error(" + dumpJson(Json(std::move(message))) + ")";
}

std::string encodeMessageReply(CallbackId callback, CallbackId error, const BridgeResponse& response) {
  CallbackId id = callback;
  std::string value;
  switch (response.kind()) {
    case BridgeResponse::Kind::OkJson:
      // The text is pasted into a script, where a malformed one would be a syntax error and
      // neither callback would run. It is therefore checked first, and a bad one is turned into a
      // call of the error callback with the parser's message.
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
