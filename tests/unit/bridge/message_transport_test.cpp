#include "bridge/message_transport.h"

#include <gtest/gtest.h>

#include "bridge/json_reader.h"

namespace ph::bridge {
namespace {

const std::string kKey = "0123456789abcdefghij";

std::string withPayload(const std::string& payload) {
  return R"({"cmd":"c","callback":1,"error":2,"payload":)" + payload + R"(,"__VANTLE_INVOKE_KEY__":")" + kKey + R"("})";
}

std::string message(const std::string& extra = "") {
  return R"({"cmd":"plugin:window|close","callback":1,"error":4294967295,"payload":{"a":1},)" + extra +
         R"("__VANTLE_INVOKE_KEY__":")" + kKey + R"("})";
}

TEST(MessageDecode, ObjectForm) {
  auto m = decodeMessageText(message(R"("options":{"headers":{"X-One":"1","Vantle-Channel-Id":"5"},)"
                                     R"("customProtocolIpcBlocked":true,"other":[1]},"extra":1,)"));
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->cmd, "plugin:window|close");
  EXPECT_EQ(m->callback, 1u);
  EXPECT_EQ(m->error, 4294967295u);
  EXPECT_EQ(m->payload, Json::parse(R"({"a":1})"));
  EXPECT_EQ(m->invokeKey, kKey);
  EXPECT_TRUE(m->customProtocolIpcBlocked);
  ASSERT_EQ(m->headers.size(), 2u);
  bool seen = false;
  for (const auto& h : m->headers) seen |= (h.name == "Vantle-Channel-Id" && h.value == "5");
  EXPECT_TRUE(seen);
}

TEST(MessageDecode, ArrayFormAndNullOptions) {
  auto m = decodeMessageText(R"(["cmd", 2, 3, null, null, ")" + kKey + R"("])");
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->cmd, "cmd");
  EXPECT_EQ(m->callback, 2u);
  EXPECT_EQ(m->error, 3u);
  EXPECT_TRUE(m->payload.is_null());
  EXPECT_TRUE(m->headers.empty());
  EXPECT_FALSE(m->customProtocolIpcBlocked);

  auto withOptions = decodeMessageText(R"(["cmd", 2, 3, [], {"headers":{"a":"b"}}, ")" + kKey + R"("])");
  ASSERT_TRUE(withOptions.ok()) << withOptions.error().message;
  EXPECT_EQ(withOptions->headers.size(), 1u);
}

TEST(MessageDecode, Failures) {
  struct Case {
    std::string text;
    std::string messagePart;
  };
  const Case cases[] = {
      {"42", "invalid type: integer, expected a message object"},
      {"\"text\"", "invalid type: string"},
      {"null", "invalid type: null"},
      {R"({"callback":1,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":"c","error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})", "missing field `callback`"},
      {R"({"cmd":"c","callback":1,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})", "missing field `error`"},
      {R"({"cmd":"c","callback":1,"error":2,"__VANTLE_INVOKE_KEY__":"k"})", "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":null})", "missing field `__VANTLE_INVOKE_KEY__`"},
      {R"({"cmd":1,"callback":1,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})",
       "invalid type: integer for `cmd`"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})",
       "integer -1 for `callback`"},
      {R"({"cmd":"c","callback":4294967296,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})",
       "integer 4294967296 for `callback`"},
      {R"({"cmd":"c","callback":1.5,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})",
       "invalid type: floating point number for `callback`"},
      {R"({"cmd":"c","callback":"1","error":2,"payload":null,"__VANTLE_INVOKE_KEY__":"k"})",
       "invalid type: string for `callback`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":null,"__VANTLE_INVOKE_KEY__":7})",
       "invalid type: integer for `__VANTLE_INVOKE_KEY__`"},
      {message(R"("cmd":"again",)"), "repeated member `cmd`"},
      {message(R"("options":{"headers":{},"headers":{}},)"), "repeated member `headers`"},
      {message(R"("options":5,)"), "invalid type: integer for `options`"},
      {message(R"("options":{"headers":[]},)"), "invalid type: array for `headers`"},
      {message(R"("options":{"headers":{"bad name":"v"}},)"), "invalid header name `bad name`"},
      {message(R"("options":{"headers":{"":"v"}},)"), "invalid header name ``"},
      {message(R"("options":{"headers":{"a":"x\ny"}},)"), "invalid header value for `a`"},
      {message(R"("options":{"headers":{"a":1}},)"), "invalid type: integer for `headers.a`"},
      {message(R"("options":{"customProtocolIpcBlocked":1},)"), "invalid type: integer for `customProtocolIpcBlocked`"},
      {message() + " x", "parse error"},
      {R"(["cmd", 2, 3, null, null])", "invalid length 5, expected an array of 6 values"},
      {R"(["cmd", 2, 3, null, null, "k", 1])", "invalid length 7"},
      {"{", "parse error"},
      // Faults inside the payload, which the envelope checks without building it.
      {withPayload(R"({"a":1,"a":2})"), "repeated member `a`"},
      {withPayload(R"([{"b":[{"c":1,"c":1}]}])"), "repeated member `c`"},
      {withPayload(R"([{"a":1},{"a":1}])"), ""},  // the same name in two objects is fine
      {withPayload("[1,]"), "parse error"},
  };
  for (const auto& c : cases) {
    auto m = decodeMessageText(c.text);
    if (c.messagePart.empty()) {
      EXPECT_TRUE(m.ok()) << c.text;
      EXPECT_TRUE(decodeMessageEnvelope(c.text).ok()) << c.text;
      continue;
    }
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_NE(m.error().message.find(c.messagePart), std::string::npos) << c.text << "\n  got: " << m.error().message;
    // The envelope refuses with the very same message.
    auto envelope = decodeMessageEnvelope(c.text);
    ASSERT_FALSE(envelope.ok()) << c.text;
    EXPECT_EQ(envelope.error().message, m.error().message) << c.text;
  }
}

TEST(MessageDecode, EnvelopeLeavesThePayloadUnbuilt) {
  const std::string payload = R"({"list":[1,2,{"deep":[true,null,"x"]}],"other":{"a":"b"}})";
  const std::string texts[] = {
      R"({"cmd":"c","callback":7,"error":8,"payload":)" + payload +
          R"(,"options":{"headers":{"h":"v"}},"__VANTLE_INVOKE_KEY__":")" + kKey + R"("})",
      R"(["c",7,8,)" + payload + R"(,{"headers":{"h":"v"}},")" + kKey + R"("])",
  };
  for (const auto& text : texts) {
    auto envelope = decodeMessageEnvelope(text);
    ASSERT_TRUE(envelope.ok()) << envelope.error().message;
    EXPECT_TRUE(envelope->payload.is_null());
    EXPECT_EQ(envelope->cmd, "c");
    EXPECT_EQ(envelope->callback, 7u);
    EXPECT_EQ(envelope->error, 8u);
    EXPECT_EQ(envelope->invokeKey, kKey);
    ASSERT_EQ(envelope->headers.size(), 1u);
    auto whole = decodeMessageText(text);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole->payload, Json::parse(payload));
  }
  // A payload nested to the limit is checked against the limit all the same.
  auto nested = [](size_t depth) {
    return R"({"cmd":"c","callback":1,"error":2,"payload":)" + std::string(depth, '[') + std::string(depth, ']') +
           R"(,"__VANTLE_INVOKE_KEY__":"k"})";
  };
  EXPECT_TRUE(decodeMessageEnvelope(nested(127)).ok());
  EXPECT_EQ(decodeMessageEnvelope(nested(128)).error().message, "nesting deeper than 128 levels");
}

TEST(MessageDecode, NestingLimitCountsFromTheMessage) {
  // The message object is level 1, so the payload may nest 127 levels.
  auto payload = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto text = [&](size_t depth) {
    return R"({"cmd":"c","callback":1,"error":2,"payload":)" + payload(depth) + R"(,"__VANTLE_INVOKE_KEY__":"k"})";
  };
  EXPECT_TRUE(decodeMessageText(text(127)).ok());
  auto deep = decodeMessageText(text(128));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "nesting deeper than 128 levels");
}

TEST(PostedString, OnlyStringsPass) {
  EXPECT_EQ(postedString(R"("{\"cmd\":1}")"), R"({"cmd":1})");
  EXPECT_EQ(postedString(" \"x\" "), "x");
  EXPECT_EQ(postedString("42"), std::nullopt);
  EXPECT_EQ(postedString("{\"a\":\"b\"}"), std::nullopt);
  EXPECT_EQ(postedString("null"), std::nullopt);
  EXPECT_EQ(postedString(""), std::nullopt);
  EXPECT_EQ(postedString("\"\xFF\""), std::nullopt);     // invalid UTF-8
  EXPECT_EQ(postedString(R"("\ud800")"), std::nullopt);  // lone surrogate
  EXPECT_EQ(postedString("\"a\" \"b\""), std::nullopt);
}

TEST(MessageEncode, ReplyForms) {
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::okJson(R"({"a":1})")),
            R"(window.__VANTLE_INTERNALS__.runCallback(5, {"a":1}))");
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::okBytes(std::string("\0\1\xFF", 3))),
            "window.__VANTLE_INTERNALS__.runCallback(5, [0,1,255])");
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::refusal("Command x not found")),
            R"(window.__VANTLE_INTERNALS__.runCallback(6, "Command x not found"))");
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::okBytes("")), "window.__VANTLE_INTERNALS__.runCallback(5, [])");
  // A faulty handler's text becomes an error reply.
  std::string bad = encodeMessageReply(5, 6, BridgeResponse::okJson("{oops"));
  EXPECT_EQ(bad.rfind("window.__VANTLE_INTERNALS__.runCallback(6, \"JSON error: ", 0), 0u) << bad;
  // Nothing of the faulty text is written into the script as code.
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::okJson("1); alert(1")).find("alert(1)"), std::string::npos);
}

// A JSON object of exactly `size` bytes: {"k":"xxxx..."}.
std::string objectOfSize(size_t size, char fill = 'x') { return R"({"k":")" + std::string(size - 8, fill) + "\"}"; }

TEST(MessageEncode, WrappedFormThreshold) {
  std::string plain = objectOfSize(10240);
  ASSERT_EQ(plain.size(), 10240u);
  EXPECT_EQ(valueForm(plain), plain);
  std::string wrapped = objectOfSize(10241);
  EXPECT_EQ(valueForm(wrapped), "JSON.parse('" + wrapped + "')");
  EXPECT_EQ(encodeMessageReply(1, 2, BridgeResponse::okJson(wrapped)),
            "window.__VANTLE_INTERNALS__.runCallback(1, JSON.parse('" + wrapped + "'))");
  // Arrays too; long strings and numbers never.
  std::string arr = "[" + std::string(10239, '1') + "]";
  EXPECT_EQ(valueForm(arr).rfind("JSON.parse('", 0), 0u);
  std::string str = "\"" + std::string(20000, 'y') + "\"";
  EXPECT_EQ(valueForm(str), str);
  EXPECT_EQ(encodeMessageReply(1, 2, BridgeResponse::refusal(std::string(20000, 'y'))),
            "window.__VANTLE_INTERNALS__.runCallback(2, " + str + ")");
}

TEST(MessageEncode, WrappedFormEscapes) {
  std::string text = R"({"k":"it's a \\ and \" here)" + std::string(10300, 'z') + "\"}";
  ASSERT_TRUE(checkJson(text).ok());
  std::string form = valueForm(text);
  EXPECT_NE(form.find(R"(it\'s a \\\\ and \\" here)"), std::string::npos) << form.substr(0, 60);
  // Line breaks between tokens stay inside the script string.
  std::string pretty = "{\n  \"k\": \"" + std::string(10300, 'z') + "\"\r\n}";
  std::string prettyForm = valueForm(pretty);
  EXPECT_EQ(prettyForm.find('\n'), std::string::npos);
  EXPECT_EQ(prettyForm.find('\r'), std::string::npos);
  EXPECT_NE(prettyForm.find("{\\n  \"k\""), std::string::npos);
}

TEST(MessageEncode, ConsoleError) {
  EXPECT_EQ(consoleErrorScript("missing field `cmd`"), R"(console.error("JSON error: missing field `cmd`"))");
  // Quotes, line breaks and invalid UTF-8 in the reader's message stay inside the string.
  EXPECT_EQ(consoleErrorScript("a\"b\n\xFF"), "console.error(\"JSON error: a\\\"b\\n\xEF\xBF\xBD\")");
}

}  // namespace
}  // namespace ph::bridge
