/*
 * Checks both directions of the bridge's message form: text posted by a page is decoded into a
 * message or an error, and a handler's reply is encoded as a script for the page to run. Between
 * the two stand the scans that read the invoke key from the end of a text and the error id from
 * its beginning, which also work on cut-off text. The encode tests compare scripts character by
 * character, since one misplaced quote or backslash changes what the page executes.
 */
#include "bridge/transport/message_transport.h"

#include <gtest/gtest.h>

#include "bridge/transport/json_reader.h"

namespace ph::bridge {
namespace {

const std::string kKey = "0123456789abcdefghij";

// Pastes the payload in as raw text instead of building JSON, so a payload with repeated members
// or a stray comma reaches the decoder exactly as written.
std::string withPayload(const std::string& payload) {
  return R"({"cmd":"c","callback":1,"error":2,"payload":)" + payload + R"(,"__VANTLE_INVOKE_KEY__":")" + kKey + R"("})";
}

// The extra text goes between the payload and the key, so it must end with its own comma; an empty
// one leaves a valid message. The error id is the largest 32-bit value, so decoding it also covers
// the upper bound.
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
  // The array form carries its values by position: command, callback id, error id, payload,
  // options, key. A null in the options place means no headers and a false blocked flag.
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
  // One text and a part that its error message must contain. An empty part marks a text that must
  // decode, which lets a valid neighbour sit beside the failing rows.
  struct Case {
    std::string text;
    std::string messagePart;
  };
  // Rows that drop or mistype one member keep the others valid, so the reported fault can only
  // come from that member. The callback rows fence the 32-bit range: -1 lies just below it and
  // 4294967296 just above. Both are JSON integers, so the error names the value and not a wrong
  // type.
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
      continue;
    }
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_NE(m.error().message.find(c.messagePart), std::string::npos) << c.text << "\n  got: " << m.error().message;
  }
}

TEST(MessageEnds, TheKeyMemberAndTheErrorIdAreFoundAtTheirEnds) {
  const std::string key = kKey;
  for (const std::string& keyed :
       {R"({"cmd":"c","__VANTLE_INVOKE_KEY__":")" + key + R"("})", R"(["c",1,2,null,null,")" + key + R"("])"}) {
    EXPECT_TRUE(endsWithInvokeKey(keyed, InvokeKey(key))) << keyed;
    // The match is anchored at the last character, so one trailing space is enough to lose the
    // key.
    EXPECT_FALSE(endsWithInvokeKey(keyed + " ", InvokeKey(key))) << keyed;
    // The key asked for has an extra `x` in front, so its last twenty characters agree with the
    // text and the mismatch shows only at the quote before them.
    EXPECT_FALSE(endsWithInvokeKey(keyed.substr(1), InvokeKey("x" + key))) << keyed;
  }
  for (const std::string& other : {R"({"__VANTLE_INVOKE_KEY__":")" + key + R"(","cmd":"c"})",
                                   R"({"other":")" + key + R"("})", R"(")" + key + R"("])", key, std::string()}) {
    EXPECT_FALSE(endsWithInvokeKey(other, InvokeKey(key))) << other;
  }
  // The key a text presents where the page scripts put the key.
  const struct {
    // These are ends of messages, so the member name or the opening quote can be cut off. An empty
    // string means that a key was presented and is empty; nullopt means that none was found in the
    // expected form.
    std::string tail;
    std::optional<std::string> presented;
  } keys[] = {
      {R"(,"payload":{},"__VANTLE_INVOKE_KEY__":"abc"})", "abc"},
      {R"(x","__VANTLE_INVOKE_KEY__":""})", ""},
      {R"("__VANTLE_INVOKE_KEY__":"a"b"})", R"(a"b)"},  // as written
      {R"("__VANTLE_INVOKE_KEY__":"abc" })", std::nullopt},
      {R"("__VANTLE_INVOKE_KEY__":"abc"}])", std::nullopt},
      {R"(KEY__":"abc"})", std::nullopt},  // the member cut off
      {R"(["c",1,2,null,null,"abc"])", "abc"},
      {R"(,"a\"b"])", R"(a\"b)"},
      {R"(5])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& k : keys) EXPECT_EQ(presentedKeyInTail(k.tail), k.presented) << k.tail;

  // The error id from the first characters only, in either message form.
  const struct {
    // An id counts only as an integer that fits 32 unsigned bits and stands at the top level, so
    // nested values must be passed over. With `"payload":{"error":5},"error":9` the answer is 9,
    // and in `["c",[8],9]` the inner 8 takes no position of its own, so 9 is the third element.
    std::string head;
    std::optional<CallbackId> id;
  } heads[] = {
      {R"({"cmd":"c","callback":7,"error":8,"payload":[1,2,3)", 8u},  // cut off after it
      {R"({"cmd":"c","callback":7,"payload":{"error":5},"error":9)", 9u},
      {R"({"cmd":"c","callback":7,"payload":{"error":5})", std::nullopt},
      {R"(["c",7,8,)", 8u},
      {R"(["c",[8],9])", 9u},
      {R"({"error":-1,"cmd":"c"})", std::nullopt},
      {R"({"error":4294967296})", std::nullopt},
      {R"({"error":"8"})", std::nullopt},
      {R"({"error":[8]})", std::nullopt},
      {R"({"cmd":"c")", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& h : heads) EXPECT_EQ(peekErrorId(h.head), h.id) << h.head;
}

TEST(MessageDecode, NestingLimitCountsFromTheMessage) {
  // The message object is level 1, so the payload may nest 127 levels.
  auto payload = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto text = [&](size_t depth) {
    return R"({"cmd":"c","callback":1,"error":2,"payload":)" + payload(depth) + R"(,"__VANTLE_INVOKE_KEY__":"k"})";
  };
  // 127 arrays inside the message object make 128 levels, the last depth accepted; text(128) makes
  // 129 and is refused.
  EXPECT_TRUE(decodeMessageText(text(127)).ok());
  auto deep = decodeMessageText(text(128));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "nesting deeper than 128 levels");
}

TEST(MessageEncode, ReplyForms) {
  // The first number is the callback for success and the second the one for failure; a reply
  // script calls one of them, here 5 or 6.
  EXPECT_EQ(encodeMessageReply(5, 6, BridgeResponse::okJson(R"({"a":1})")),
            R"(window.__VANTLE_INTERNALS__.runCallback(5, {"a":1}))");
  // The length is given because the bytes begin with a zero, where a plain C string would end.
  // Bytes are written as unsigned numbers, so FF becomes 255 and not -1.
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
  // Eight bytes of the object are fixed (`{"k":""}`), so 10232 fill characters give 10240, the
  // longest text written as it stands. One more byte switches to the JSON.parse form.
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
  // The wrapped text is read twice, first as a JavaScript string and then by JSON.parse, so each
  // backslash is doubled and a single quote gets one in front. The two backslashes here become
  // four, and `\"` becomes two backslashes and a quote.
  std::string text = R"({"k":"it's a \\ and \" here)" + std::string(10300, 'z') + "\"}";
  ASSERT_TRUE(checkJson(text).ok());
  std::string form = valueForm(text);
  EXPECT_NE(form.find(R"(it\'s a \\\\ and \\" here)"), std::string::npos) << form.substr(0, 60);
  // Line breaks between tokens stay inside the script string.
  std::string pretty = "{\n  \"k\": \"" + std::string(10300, 'z') + "\"\r\n}";
  std::string prettyForm = valueForm(pretty);
  // A raw line break would end a single-quoted JavaScript string with a syntax error. The last
  // check expects a backslash and the letter n in its place.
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
