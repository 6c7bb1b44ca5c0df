/*
 * Checks the transport that carries calls as requests on a custom URL scheme: parsing of callback
 * ids and command names, decoding of whole POST requests, and encoding of replies and fixed
 * answers. The decode tests take a valid request from goodPost, change its headers or body and
 * pass it through decodeWhole. The decoder stops at the first check that fails, and the tests pin
 * that order because the error message depends on it. The last test covers the JSON reader by
 * itself, with its rules on repeated members and trailing text.
 */
#include "bridge/transport/scheme_transport.h"

#include <gtest/gtest.h>

#include "bridge/transport/json_reader.h"
#include "bridge_test_util.h"

namespace ph::bridge {
namespace {

using testing::decodeWhole;
using testing::findHeader;
using testing::goodPost;
using testing::setHeader;

TEST(CallbackIdParsing, StrictDecimal) {
  struct Case {
    const char* text;
    std::optional<CallbackId> expected;
  };
  // An id is one optional plus sign and then digits, at most 4294967295. The bound is on the value
  // and not on the length, so leading zeros are accepted. 18446744073709551616 is 2^64, which
  // would wrap to 0 in an unchecked 64-bit sum and pass as a valid id.
  const Case cases[] = {
      {"0", 0u},
      {"7", 7u},
      {"+7", 7u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"+4294967295", 4294967295u},
      {"00000000000000000000004294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++7", std::nullopt},
      {"-7", std::nullopt},
      {"-0", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"\t7", std::nullopt},
      {"1.5", std::nullopt},
      {"7.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"7a", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCallbackId(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(CommandNameFromUri, PathDecoding) {
  struct Case {
    const char* uri;
    const char* name;
  };
  // The name is the percent-decoded path after the first slash, without query and fragment; the
  // host is ignored. A `%` without two hex digits stays as written, and invalid UTF-8 becomes
  // U+FFFD: `a%E2%82` ends in a cut-off three-byte sequence and gives one replacement character,
  // not two.
  const Case cases[] = {
      {"ipc://localhost/plugin%3Awindow%7Cstart_dragging", "plugin:window|start_dragging"},
      {"ipc://localhost/plugin%3awindow%7cclose", "plugin:window|close"},
      {"ipc://localhost/my_command?x=1&y=%7C", "my_command"},
      {"ipc://localhost/a%20b#frag", "a b"},
      {"ipc://localhost/", ""},
      {"ipc://localhost", ""},
      {"ipc://otherhost/cmd", "cmd"},
      {"ipc://localhost/%FF", "\xEF\xBF\xBD"},
      {"ipc://localhost/a%E2%82", "a\xEF\xBF\xBD"},
      {"ipc://localhost/100%", "100%"},
      {"ipc://localhost/%zz", "%zz"},
      {"ipc://localhost/a/b", "a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(commandNameFromUri(c.uri), c.name) << c.uri;
  }
}

TEST(SchemeDecode, GoodRequest) {
  auto r = decodeWhole(goodPost("plugin%3Awindow%7Cclose?ignored=1", R"({"a":[1,2]})"));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->cmd, "plugin:window|close");
  EXPECT_EQ(r->callback, 11u);
  EXPECT_EQ(r->error, 12u);
  EXPECT_EQ(r->invokeKey, testing::kTestKey);
  EXPECT_EQ(r->url.href(), "https://hall.example/");
  ASSERT_TRUE(r->body.isJson());
  EXPECT_EQ(r->body.json(), Json::parse(R"({"a":[1,2]})"));
  // Every request header reaches the handler, the bridge's own included.
  EXPECT_EQ(r->headers.size(), 5u);
  ASSERT_NE(r->header("vantle-callback"), nullptr);
  EXPECT_EQ(*r->header("vantle-callback"), "11");
}

// One row per check, in order: the request breaks that check and, where it
// matters, every later one too; the first failing check decides.
struct FailureCase {
  const char* name;
  std::function<void(platform::SchemeRequest&)> breakIt;
  const char* message;
};

TEST(SchemeDecode, FirstFailingCheckDecides) {
  auto drop = [](const char* h) { return [h](platform::SchemeRequest& r) { setHeader(r, h, std::nullopt); }; };
  // The value is copied into the lambda because it runs later, in the loop. The name is kept as a
  // bare pointer, so it must be a literal or live as long as the table.
  auto set = [](const char* h, std::string v) { return [h, v](platform::SchemeRequest& r) { setHeader(r, h, v); }; };
  auto both = [](auto a, auto b) {
    return [a, b](platform::SchemeRequest& r) {
      a(r);
      b(r);
    };
  };
  // The content type is judged twice: one that cannot be parsed fails before the key is looked at,
  // but a well-formed type that is not supported fails after the error id. So `text/html` without
  // the Vantle-Error header reports the missing header. Control characters, DEL (7F) and bytes
  // from 80 up make a header value "not a string", which is reported apart from a missing one.
  const FailureCase cases[] = {
      {"unparsable content type, no key", both(set("Content-Type", "nonsense"), drop("Vantle-Invoke-Key")),
       "unknown content type"},
      {"empty content type", set("Content-Type", ""), "unknown content type"},
      {"missing key", both(drop("Vantle-Invoke-Key"), drop("Origin")), "missing Vantle-Invoke-Key header"},
      {"key not a string", both(set("Vantle-Invoke-Key", "k\x7F"), drop("Origin")),
       "Vantle invoke key header value must be a string"},
      {"key with byte above 0x7E", set("Vantle-Invoke-Key", "k\xC3\xA9"),
       "Vantle invoke key header value must be a string"},
      {"missing origin and callback", both(drop("Origin"), drop("Vantle-Callback")), "missing Origin header"},
      {"origin not a string", both(set("Origin", "https://h\x01"), drop("Vantle-Callback")),
       "Origin header value must be a string"},
      {"origin not a URL", both(set("Origin", "null"), drop("Vantle-Callback")), "Origin header is not a valid URL"},
      {"origin relative", set("Origin", "/path"), "Origin header is not a valid URL"},
      {"missing callback", both(drop("Vantle-Callback"), drop("Vantle-Error")), "missing Vantle-Callback header"},
      {"callback above 0x7E", set("Vantle-Callback", "7\x80"), "Vantle callback header value must be a string"},
      {"callback empty", set("Vantle-Callback", ""), "Vantle callback header value must be a numeric string"},
      {"callback negative", set("Vantle-Callback", "-1"), "Vantle callback header value must be a numeric string"},
      {"callback overflow", both(set("Vantle-Callback", "4294967296"), drop("Vantle-Error")),
       "Vantle callback header value must be a numeric string"},
      {"callback fraction", set("Vantle-Callback", "1.5"), "Vantle callback header value must be a numeric string"},
      {"callback spaced", set("Vantle-Callback", " 1"), "Vantle callback header value must be a numeric string"},
      {"missing error", both(drop("Vantle-Error"), set("Content-Type", "text/html")), "missing Vantle-Error header"},
      {"error not a string", set("Vantle-Error", "\x01"), "Vantle error header value must be a string"},
      {"error not a number", set("Vantle-Error", "x"), "Vantle error header value must be a numeric string"},
      {"error overflow", set("Vantle-Error", "4294967296"), "Vantle error header value must be a numeric string"},
      {"other content type", set("Content-Type", "text/plain"), "content type text/plain is not implemented"},
      {"json with charset", set("Content-Type", "application/json; charset=utf-8"),
       "content type application/json; charset=utf-8 is not implemented"},
      {"octet-stream with parameter", set("Content-Type", "application/octet-stream; x=1"),
       "content type application/octet-stream; x=1 is not implemented"},
  };
  for (const auto& c : cases) {
    auto req = goodPost();
    c.breakIt(req);
    auto r = decodeWhole(std::move(req));
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

TEST(SchemeDecode, JsonParseErrorIsTheReadersMessage) {
  auto r = decodeWhole(goodPost("cmd", "{\"a\":"));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("parse error"), std::string::npos) << r.error().message;
  // The JSON check comes after every header check.
  auto req = goodPost("cmd", "{bad");
  // With a broken body and a missing header the header must be reported, so the body cannot be
  // parsed before the headers have passed.
  setHeader(req, "Vantle-Error", std::nullopt);
  EXPECT_EQ(decodeWhole(std::move(req)).error().message, "missing Vantle-Error header");
}

TEST(SchemeDecode, ContentTypes) {
  struct Case {
    std::optional<std::string> contentType;
    bool json;
  };
  // A missing content type, or one whose value is not a string, makes the body raw bytes instead
  // of an error. The JSON type is matched without regard to case or surrounding spaces, though a
  // parameter such as charset is refused in the table of failures above.
  const Case cases[] = {
      {std::nullopt, false},
      {"APPLICATION/JSON", true},
      {"Application/Json", true},
      {"application/json", true},
      {" application/json ", true},
      {"application/octet-stream", false},
      {"Application/Octet-Stream", false},
      {"application/json\x80", false},  // not a string: octet-stream
  };
  for (const auto& c : cases) {
    auto req = goodPost("cmd", "[1]");
    setHeader(req, "Content-Type", c.contentType);
    auto r = decodeWhole(std::move(req));
    ASSERT_TRUE(r.ok()) << c.contentType.value_or("(none)") << ": " << r.error().message;
    if (c.json) {
      ASSERT_TRUE(r->body.isJson());
      EXPECT_EQ(r->body.json(), Json::array({1}));
    } else {
      ASSERT_TRUE(r->body.isRaw());
      EXPECT_EQ(r->body.raw(), "[1]");
    }
  }
}

TEST(SchemeDecode, EmptyJsonBodyIsTheEmptyObject) {
  auto r = decodeWhole(goodPost("cmd", ""));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->body.isJson());
  // An empty text is not valid JSON, and readJson refuses it below, so the decoder has to handle
  // this body apart from the others.
  EXPECT_EQ(r->body.json(), Json::object());
}

// Makes valid JSON of the given depth out of empty arrays: nested(2) is `[[]]`.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(SchemeDecode, NestingLimit) {
  // Here the body itself is level 1, so 128 levels fit; in the message form the enclosing object
  // uses up one of them.
  auto ok = decodeWhole(goodPost("cmd", nested(128)));
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  auto deep = decodeWhole(goodPost("cmd", nested(129)));
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "nesting deeper than 128 levels");
  // Far deeper input is refused the same way, without exhausting the stack.
  EXPECT_FALSE(decodeWhole(goodPost("cmd", nested(1'000'000))).ok());
  EXPECT_FALSE(decodeWhole(goodPost("cmd", std::string(1'000'000, '['))).ok());
}

TEST(SchemeDecode, TenMebibyteBodies) {
  // A JSON array of strings, about 10 MiB.
  std::string json = "[";
  const std::string item = "\"" + std::string(1000, 'x') + "\"";
  size_t count = 0;
  // An item takes 1002 bytes with its quotes, plus a comma from the second one on. The loop ends
  // as soon as 10485760 bytes are reached, and `count` then holds the number of items for the
  // checks below.
  while (json.size() < 10 * 1024 * 1024) {
    if (count++) json += ',';
    json += item;
  }
  json += ']';
  auto r = decodeWhole(goodPost("cmd", json));
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_TRUE(r->body.isJson());
  EXPECT_EQ(r->body.json().size(), count);
  EXPECT_EQ(r->body.json()[count - 1].get<std::string>().size(), 1000u);

  std::string bytes(10 * 1024 * 1024, '\0');
  // 131 is odd and shares no factor with 256, so every run of 256 bytes holds each byte value
  // once. Zero bytes and invalid UTF-8 must therefore come through a raw body unchanged.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 256);
  auto req = goodPost("cmd", bytes);
  setHeader(req, "Content-Type", "application/octet-stream");
  auto raw = decodeWhole(std::move(req));
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw->body.isRaw());
  EXPECT_EQ(raw->body.raw(), bytes);
}

// ASSERT leaves this helper and not the calling test, so a missing header is reported without a
// null pointer being read, and the caller goes on.
void expectCors(const platform::SchemeResponse& r) {
  ASSERT_NE(findHeader(r, "Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(*findHeader(r, "Access-Control-Allow-Origin"), "*");
  ASSERT_NE(findHeader(r, "Access-Control-Expose-Headers"), nullptr);
  EXPECT_EQ(*findHeader(r, "Access-Control-Expose-Headers"), "Vantle-Response");
}

TEST(SchemeEncode, FixedResponses) {
  auto pre = preflightResponse();
  EXPECT_EQ(pre.status, 200);
  EXPECT_EQ(pre.body, "");
  EXPECT_EQ(*findHeader(pre, "Access-Control-Allow-Headers"), "*");
  expectCors(pre);
  // Two headers come from the cross-origin pair and one allows the request headers, which leaves
  // no content type for the empty body.
  EXPECT_EQ(pre.headers.size(), 3u);

  auto m = methodNotAllowedResponse();
  EXPECT_EQ(m.status, 405);
  EXPECT_EQ(m.body, "only POST and OPTIONS are allowed");
  EXPECT_EQ(*findHeader(m, "Content-Type"), "text/plain");
  expectCors(m);

  auto f = failureResponse("missing Origin header");
  EXPECT_EQ(f.status, 500);
  EXPECT_EQ(f.body, "missing Origin header");
  EXPECT_EQ(*findHeader(f, "Content-Type"), "text/plain");
  expectCors(f);
}

TEST(SchemeEncode, Replies) {
  auto ok = encodeSchemeReply(BridgeResponse::okJson(R"({"x":1})"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, R"({"x":1})");
  EXPECT_EQ(*findHeader(ok, "vantle-response"), "ok");
  EXPECT_EQ(ok.headers[0].name, "vantle-response");  // written in lower case
  EXPECT_EQ(*findHeader(ok, "Content-Type"), "application/json");
  expectCors(ok);

  auto bytes = encodeSchemeReply(BridgeResponse::okBytes(std::string("\0\1\xFF", 3)));
  EXPECT_EQ(bytes.status, 200);
  EXPECT_EQ(bytes.body, std::string("\0\1\xFF", 3));
  EXPECT_EQ(*findHeader(bytes, "vantle-response"), "ok");
  EXPECT_EQ(*findHeader(bytes, "Content-Type"), "application/octet-stream");
  expectCors(bytes);

  // A refused command is still a delivered reply, so the status stays 200 and the vantle-response
  // header says `error`. Status 500 belongs to failureResponse.
  auto err = encodeSchemeReply(BridgeResponse::refusal("Command plugin:window|close not allowed by ACL"));
  EXPECT_EQ(err.status, 200);
  EXPECT_EQ(err.body, R"("Command plugin:window|close not allowed by ACL")");
  EXPECT_EQ(*findHeader(err, "vantle-response"), "error");
  EXPECT_EQ(*findHeader(err, "Content-Type"), "application/json");
  expectCors(err);

  // Invalid UTF-8 in an error value cannot make the encoder throw.
  auto bad = encodeSchemeReply(BridgeResponse::refusal("x\xFFy"));
  EXPECT_EQ(bad.body, "\"x\xEF\xBF\xBDy\"");
}

TEST(JsonReader, RepeatedMembersAndTrailingText) {
  EXPECT_EQ(readJson(R"({"a":1,"a":2})").error().message, "repeated member `a`");
  EXPECT_EQ(readJson(R"({"o":{"b":1,"b":1}})").error().message, "repeated member `b`");
  // Names are compared within one object, so the same name on two levels is not a repetition.
  EXPECT_TRUE(readJson(R"({"a":{"a":1}})").ok());
  // The second option turns off the check for repeated members, and the later value then wins.
  auto lastWins = readJson(R"({"a":1,"a":2})", {kJsonNestingLimit, false});
  ASSERT_TRUE(lastWins.ok());
  EXPECT_EQ((*lastWins)["a"], 2);
  EXPECT_FALSE(readJson("{} x").ok());
  EXPECT_FALSE(readJson("").ok());
  EXPECT_FALSE(readJson("\"\xFF\"").ok());
  // checkJson does not apply the 128-level limit of the decoder, so 100000 levels pass here.
  EXPECT_TRUE(checkJson(nested(100000)).ok());
  EXPECT_FALSE(checkJson("[1,]").ok());
}

}  // namespace
}  // namespace ph::bridge
