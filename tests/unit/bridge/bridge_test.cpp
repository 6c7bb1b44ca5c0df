// The Bridge object end to end: scheme requests and script messages in, the
// responses and scripts a page would see out.
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "bridge/channels.h"
#include "bridge/transport/call_limits.h"
#include "bridge_test_util.h"
#include "support/fake_platform.h"
#include "support/fake_posted_text.h"
#include "support/recording_responder.h"

namespace ph::bridge {
namespace {

using testing::findHeader;
using testing::goodPost;
using testing::setHeader;

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry->registerModule(channelModule(store));
    makeBridge();
  }

  void makeBridge(MessageIntakeLimits limits = {}, std::function<void(std::function<void()>)> offMain = {}) {
    auto a = CallAuthority::create(PermissionCatalogue{}, ResolvedGrants{});
    ASSERT_TRUE(a.ok());
    bridge = Bridge::create(
        {InvokeKey(testing::kTestKey),
         std::shared_ptr<const CallAuthority>(std::move(a).value()),
         registry,
         main.mainThread(),
         {[this](std::string_view label) -> platform::WebView* { return label == "main" && alive ? &view : nullptr; },
          [](std::string_view) { return std::optional<std::string>("main"); }},
         [this](std::string_view line) { errorLines.emplace_back(line); },
         std::move(offMain),
         limits});
  }

  // Sends one scheme request; returns the responder log after the main queue ran.
  std::shared_ptr<test::ResponderLog> scheme(platform::SchemeRequest request, std::string label = "main") {
    auto log = std::make_shared<test::ResponderLog>();
    auto handler = bridge->ipcSchemeHandler(std::move(label));
    handler(std::move(request), std::make_unique<test::RecordingResponder>(log));
    main.drain();
    return log;
  }

  // Posts `text` as a page would; returns it, to see how much was read.
  std::shared_ptr<const test::FakePostedText> post(const std::string& text,
                                                   std::string sender = "https://hall.example/app",
                                                   const std::string& label = "main") {
    auto posted = test::FakePostedText::of(text);
    bridge->messageHandler(label)({posted, std::move(sender)});
    return posted;
  }
  std::shared_ptr<const test::FakePostedText> message(const std::string& text,
                                                      std::string sender = "https://hall.example/app") {
    auto posted = post(text, std::move(sender));
    main.drain();
    return posted;
  }

  static std::string messageText(const std::string& cmd, const std::string& key = testing::kTestKey,
                                 const std::string& options = "null") {
    return R"({"cmd":")" + cmd + R"(","callback":21,"error":22,"payload":{},"options":)" + options +
           R"(,"__VANTLE_INVOKE_KEY__":")" + key + R"("})";
  }

  testing::MainQueue main;
  test::FakePlatform platform;
  test::FakeWebView view{platform, [] {
                           platform::WebViewOptions o;
                           o.label = "main";
                           o.url = "https://hall.example/";
                           return o;
                         }()};
  bool alive = true;
  std::shared_ptr<ChannelDataStore> store = std::make_shared<ChannelDataStore>();
  std::shared_ptr<ModuleRegistry> registry = std::make_shared<ModuleRegistry>();
  std::shared_ptr<Bridge> bridge;
  std::vector<std::string> errorLines;
};

TEST_F(BridgeTest, SchemeMethodsAndMissingWebView) {
  auto req = goodPost();
  req.method = "OPTIONS";
  auto pre = scheme(req);
  ASSERT_EQ(pre->responses.size(), 1u);
  EXPECT_EQ(pre->responses[0].status, 200);
  EXPECT_EQ(pre->responses[0].headers.size(), 3u);

  for (const char* method : {"GET", "PUT", "post", "DELETE", ""}) {
    req.method = method;
    auto r = scheme(req);
    ASSERT_EQ(r->responses.size(), 1u) << method;
    EXPECT_EQ(r->responses[0].status, 405);
    EXPECT_EQ(r->responses[0].body, "only POST and OPTIONS are allowed");
  }

  auto gone = scheme(goodPost(), "closed-view");
  ASSERT_EQ(gone->responses.size(), 1u);
  EXPECT_EQ(gone->responses[0].status, 500);
  EXPECT_EQ(gone->responses[0].body, "failed to acquire webview reference");

  // The web view check comes before decoding.
  auto broken = goodPost();
  setHeader(broken, "Origin", std::nullopt);
  alive = false;
  EXPECT_EQ(scheme(broken)->responses[0].body, "failed to acquire webview reference");
  alive = true;
  auto bad = scheme(broken);
  EXPECT_EQ(bad->responses[0].status, 500);
  EXPECT_EQ(bad->responses[0].body, "missing Origin header");
  EXPECT_EQ(*findHeader(bad->responses[0], "Content-Type"), "text/plain");
}

TEST_F(BridgeTest, SchemeRefusalsAndWrongKey) {
  auto refused = scheme(goodPost("plugin%3Awindow%7Cstart_dragging"));
  ASSERT_EQ(refused->responses.size(), 1u);
  const auto& r = refused->responses[0];
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(*findHeader(r, "vantle-response"), "error");
  EXPECT_EQ(r.body, R"("Command plugin:window|start_dragging not allowed by ACL")");

  auto fetch = scheme(goodPost("plugin%3A__VANTLE_CHANNEL__%7Cfetch"));
  EXPECT_EQ(fetch->responses.at(0).body, R"("missing channel id header")");

  auto wrong = goodPost();
  setHeader(wrong, "Vantle-Invoke-Key", "not-the-key");
  auto none = scheme(wrong);
  EXPECT_TRUE(none->responses.empty());
  EXPECT_EQ(none->destroyed, 1);  // released: the platform ends the request itself
  ASSERT_EQ(errorLines.size(), 1u);
  EXPECT_EQ(errorLines[0].find(testing::kTestKey), std::string::npos);
}

TEST_F(BridgeTest, TheKeyIsCheckedBeforeTheBodyIsRead) {
  // The header steps keep their order and messages; none of them reads the body.
  struct Case {
    std::string header;
    std::optional<std::string> value;
    std::string message;
  };
  const Case headerFaults[] = {
      {"Vantle-Invoke-Key", std::nullopt, "missing Vantle-Invoke-Key header"},
      {"Content-Type", "not a type", "unknown content type"},
      {"Vantle-Error", "-1", "Vantle error header value must be a numeric string"},
      {"Content-Type", "text/plain", "content type text/plain is not implemented"},
  };
  for (const auto& c : headerFaults) {
    auto req = goodPost("cmd", "{not json");
    setHeader(req, c.header, c.value);
    setHeader(req, "Vantle-Invoke-Key", c.header == "Vantle-Invoke-Key" ? c.value : "wrong");
    auto log = scheme(req);
    ASSERT_EQ(log->responses.size(), 1u) << c.message;
    EXPECT_EQ(log->responses[0].status, 500);
    EXPECT_EQ(log->responses[0].body, c.message);
    EXPECT_EQ(testing::bodyOf(req)->reads, 0) << c.message;
  }
  EXPECT_TRUE(errorLines.empty());

  // A wrong key: no answer, one line, and the body (here not even JSON) untouched.
  auto wrong = goodPost("cmd", "{not json");
  setHeader(wrong, "Vantle-Invoke-Key", "wrong");
  auto none = scheme(wrong);
  EXPECT_TRUE(none->responses.empty());
  EXPECT_EQ(none->destroyed, 1);
  EXPECT_EQ(testing::bodyOf(wrong)->reads, 0);
  EXPECT_EQ(errorLines.size(), 1u);

  // The right key: the body is read once, up to the limit, then decoded.
  auto keyed = goodPost("cmd", "{not json");
  auto bad = scheme(keyed);
  EXPECT_EQ(testing::bodyOf(keyed)->reads, 1);
  EXPECT_EQ(testing::bodyOf(keyed)->lastLimit, kMaxCallBytes);
  ASSERT_EQ(bad->responses.size(), 1u);
  EXPECT_EQ(bad->responses[0].status, 500);
  EXPECT_NE(bad->responses[0].body.find("parse error"), std::string::npos) << bad->responses[0].body;
  EXPECT_EQ(errorLines.size(), 1u);
}

TEST_F(BridgeTest, KeyedBodiesAreCappedAndReadAFewAtATime) {
  // Over the limit: a clear answer instead of the buffered body.
  auto big = goodPost("plugin%3Awindow%7Cclose", std::string(kMaxCallBytes + 1, ' '));
  auto tooLarge = scheme(big);
  ASSERT_EQ(tooLarge->responses.size(), 1u);
  EXPECT_EQ(tooLarge->responses[0].status, 413);
  EXPECT_EQ(tooLarge->responses[0].body, "request body is larger than " + std::to_string(kMaxCallBytes) + " bytes");
  EXPECT_EQ(*findHeader(tooLarge->responses[0], "Access-Control-Allow-Origin"), "*");

  // Slow bodies: only kMaxConcurrentBodyReads are read at once, the rest wait in order.
  const size_t calls = kMaxConcurrentBodyReads + 2;
  std::vector<std::shared_ptr<test::FakeSchemeBody>> bodies;
  std::vector<std::shared_ptr<test::ResponderLog>> logs;
  auto handler = bridge->ipcSchemeHandler("main");
  for (size_t i = 0; i < calls; ++i) {
    auto req = goodPost();
    bodies.push_back(std::make_shared<test::FakeSchemeBody>("{}", true));
    req.body = bodies.back();
    logs.push_back(std::make_shared<test::ResponderLog>());
    handler(std::move(req), std::make_unique<test::RecordingResponder>(logs.back()));
  }
  auto started = [&] {
    size_t n = 0;
    for (const auto& b : bodies) n += b->reads;
    return n;
  };
  EXPECT_EQ(started(), kMaxConcurrentBodyReads);
  EXPECT_EQ(bodies[kMaxConcurrentBodyReads]->reads, 0);
  bodies[1]->complete();
  main.drain();
  EXPECT_EQ(logs[1]->responses.size(), 1u);
  EXPECT_EQ(started(), kMaxConcurrentBodyReads + 1);
  EXPECT_EQ(bodies[kMaxConcurrentBodyReads]->reads, 1);  // the first in line goes next
  EXPECT_EQ(bodies[kMaxConcurrentBodyReads + 1]->reads, 0);

  // A failed read and a web view that went away meanwhile are answered too.
  bodies[0]->complete(test::FakeSchemeBody::Outcome::Failed);
  alive = false;
  for (const auto& b : bodies) b->complete();
  main.drain();
  EXPECT_EQ(started(), calls);
  EXPECT_EQ(logs[0]->responses.at(0).body, "failed to read the request body");
  for (size_t i = 2; i < calls; ++i) {
    ASSERT_EQ(logs[i]->responses.size(), 1u) << i;
    EXPECT_EQ(logs[i]->responses[0].body, "failed to acquire webview reference");
  }
}

TEST_F(BridgeTest, SchemeFetchOfStoredData) {
  uint32_t id = store->insert("main", ChannelBody::bytes(std::string("\0\1\xFF", 3)));
  auto req = goodPost("plugin%3A__VANTLE_CHANNEL__%7Cfetch", "");
  req.headers.push_back({"Vantle-Channel-Id", std::to_string(id)});
  auto got = scheme(req);
  ASSERT_EQ(got->responses.size(), 1u);
  EXPECT_EQ(*findHeader(got->responses[0], "vantle-response"), "ok");
  EXPECT_EQ(*findHeader(got->responses[0], "Content-Type"), "application/octet-stream");
  EXPECT_EQ(got->responses[0].body, std::string("\0\1\xFF", 3));
}

TEST_F(BridgeTest, MessageReplies) {
  message(messageText("plugin:window|close"));
  ASSERT_EQ(view.scripts.size(), 1u);
  EXPECT_EQ(view.scripts[0],
            R"(window.__VANTLE_INTERNALS__.runCallback(22, "Command plugin:window|close not allowed by ACL"))");

  // From the local page, an application command is not found.
  message(messageText("my_command"), "vantle://localhost/index.html");
  EXPECT_EQ(view.scripts.back(), R"(window.__VANTLE_INTERNALS__.runCallback(22, "Command my_command not found"))");

  uint32_t id = store->insert("main", ChannelBody::json(R"({"big":true})"));
  message(messageText(std::string(kChannelFetchCommand), testing::kTestKey,
                      R"({"headers":{"Vantle-Channel-Id":")" + std::to_string(id) + R"("}})"));
  EXPECT_EQ(view.scripts.back(), R"(window.__VANTLE_INTERNALS__.runCallback(21, {"big":true}))");
}

TEST_F(BridgeTest, MessagesWithoutTheKeyAreRefusedFromTheirLastCharacters) {
  // Keyless texts of any kind and size: only the last few hundred units are
  // read, nothing is evaluated, and each gets the wrong-key line.
  const std::string filler(8 << 20, 'x');
  struct Case {
    std::string text;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"42", "ipc call refused: no __VANTLE_INVOKE_KEY__ received"},
      {R"({"cmd":"x","payload":")" + filler + R"("})", "ipc call refused: no __VANTLE_INVOKE_KEY__ received"},
      {messageText("plugin:window|close", "wrong"),
       R"(ipc call refused: wrong __VANTLE_INVOKE_KEY__ received: "wrong")"},
      {R"({"payload":")" + filler + R"(","__VANTLE_INVOKE_KEY__":"nope"})",
       R"(ipc call refused: wrong __VANTLE_INVOKE_KEY__ received: "nope")"},
      // The right key anywhere but last is not where the page scripts put it.
      {R"({"__VANTLE_INVOKE_KEY__":")" + std::string(testing::kTestKey) +
           R"(","cmd":"x","callback":1,"error":2,"payload":{}})",
       "ipc call refused: no __VANTLE_INVOKE_KEY__ received"},
      {"", "ipc call refused: no __VANTLE_INVOKE_KEY__ received"},
  };
  for (const auto& c : cases) {
    errorLines.clear();
    auto posted = message(c.text);
    EXPECT_TRUE(view.scripts.empty()) << c.line;
    ASSERT_EQ(errorLines.size(), 1u) << c.line;
    EXPECT_EQ(errorLines[0], c.line);
    EXPECT_LE(posted->unitsRead, 320u) << c.line;
  }
  EXPECT_EQ(bridge->messageIntake().pendingUnits(), 0u);
}

TEST_F(BridgeTest, MessageDropsAndKeyedDecodeErrors) {
  // A sender that is not a valid absolute URL or not UTF-8, or a web view
  // that is gone: dropped unread.
  for (const char* sender : {"not a url", "https://h\xFF/"}) {
    auto posted = message(messageText("x"), sender);
    EXPECT_EQ(posted->unitsRead, 0u) << sender;
  }
  auto gone = post(messageText("x"), "https://hall.example/", "gone");
  main.drain();
  EXPECT_EQ(gone->unitsRead, 0u);
  EXPECT_TRUE(view.scripts.empty());
  EXPECT_TRUE(errorLines.empty());

  // Keyed but not decodable: the console error, and the same message to the
  // error callback when it can be read, so that the call settles.
  std::string deep = std::string(129, '[') + std::string(129, ']');
  message(R"({"cmd":"x","callback":21,"error":22,"payload":)" + deep + R"(,"__VANTLE_INVOKE_KEY__":")" +
          testing::kTestKey + R"("})");
  ASSERT_EQ(view.scripts.size(), 2u);
  EXPECT_EQ(view.scripts[0], R"(console.error("JSON error: nesting deeper than 128 levels"))");
  EXPECT_EQ(view.scripts[1],
            R"(window.__VANTLE_INTERNALS__.runCallback(22, "JSON error: nesting deeper than 128 levels"))");
  // Without a readable error id only the console hears of it.
  message(R"({"callback":1,"__VANTLE_INVOKE_KEY__":")" + std::string(testing::kTestKey) + R"("})");
  ASSERT_EQ(view.scripts.size(), 3u);
  EXPECT_EQ(view.scripts.back(), R"(console.error("JSON error: missing field `cmd`"))");
  EXPECT_TRUE(errorLines.empty());
}

TEST_F(BridgeTest, OversizeAndOverBudgetKeyedCallsAreAnsweredUnread) {
  MessageIntakeLimits limits;
  limits.maxPostedUnits = 4096;
  limits.budgetUnits = 6000;
  makeBridge(limits);
  const std::string big(5000, 'y');
  auto tooLarge = message(messageText("x", testing::kTestKey, R"({"pad":")" + big + R"("})"));
  ASSERT_EQ(view.scripts.size(), 1u);
  EXPECT_EQ(view.scripts[0], R"(window.__VANTLE_INTERNALS__.runCallback(22, "request body is larger than )" +
                                 std::to_string(kMaxCallBytes) + R"( bytes"))");
  EXPECT_LT(tooLarge->unitsRead, 5000u);

  // Two calls that fit the budget only one at a time: the second is refused
  // while the first waits; once it is through, calls are taken again.
  const std::string half(3000, 'z');
  const std::string call = messageText("plugin:window|close", testing::kTestKey, R"({"pad":")" + half + R"("})");
  post(call);
  post(call);
  EXPECT_EQ(view.scripts.size(), 2u);  // the refusal needs no loop pass
  EXPECT_EQ(view.scripts[1], R"(window.__VANTLE_INTERNALS__.runCallback(22, "call refused: calls of 6000 )"
                             R"(characters in all are already waiting to be read; try again later"))");
  main.drain();
  ASSERT_EQ(view.scripts.size(), 3u);
  EXPECT_EQ(view.scripts[2],
            R"(window.__VANTLE_INTERNALS__.runCallback(22, "Command plugin:window|close not allowed by ACL"))");
  EXPECT_EQ(bridge->messageIntake().pendingUnits(), 0u);
  message(call);
  EXPECT_EQ(view.scripts.size(), 4u);
}

TEST_F(BridgeTest, LargeMessagesAreReadAPartAPassAndDeliveredInOrder) {
  // One chunk a pass; decoding on a "worker" that runs when the test says.
  // The short call, decoded as it arrives, still waits for those before it.
  MessageIntakeLimits limits;
  limits.chunkUnits = 1000;
  limits.readSlice = std::chrono::nanoseconds(0);
  limits.decodeAtOnceUnits = 200;
  std::deque<std::function<void()>> worker;
  makeBridge(limits, [&](std::function<void()> task) { worker.push_back(std::move(task)); });

  const std::string pad(10000, 'p');
  for (const char* cmd : {"first", "second", "third"}) {
    post(messageText(cmd, testing::kTestKey, R"({"pad":")" + pad + R"("})"), "vantle://localhost/");
  }
  post(messageText("small"), "vantle://localhost/");
  // Other events get their turn between the parts: each pass reads one
  // chunk and posts the next pass behind whatever else is waiting.
  bool otherRan = false;
  main.mainThread().post([&] { otherRan = true; });
  size_t passes = 0;
  while (main.pending() > 0 || !worker.empty()) {
    if (main.pending() > 0) {
      main.runOne();
      ++passes;
      if (passes == 1) {
        EXPECT_FALSE(otherRan);
      } else if (passes == 2) {
        EXPECT_TRUE(otherRan);
      }
    } else {
      auto task = std::move(worker.front());
      worker.pop_front();
      task();
    }
  }
  EXPECT_GE(passes, 30u);
  std::vector<std::string> expected;
  for (const char* cmd : {"first", "second", "third", "small"}) {
    expected.push_back(std::string(R"(window.__VANTLE_INTERNALS__.runCallback(22, "Command )") + cmd +
                       R"( not found"))");
  }
  EXPECT_EQ(view.scripts, expected);
}

TEST_F(BridgeTest, ReplyAfterTheWebViewIsGoneIsDropped) {
  std::vector<ReplySink> kept;
  registry->registerApplicationCommand("later", [&](CommandInvocation&& call) { kept.push_back(call.reply); });
  message(messageText("later"), "vantle://localhost/");
  ASSERT_EQ(kept.size(), 1u);
  alive = false;
  kept[0].reply(BridgeResponse::okJson("1"));
  main.drain();
  EXPECT_TRUE(view.scripts.empty());
}

TEST_F(BridgeTest, HandlersOutliveTheBridgeSafely) {
  auto scheme = bridge->ipcSchemeHandler("main");
  auto messages = bridge->messageHandler("main");
  auto evaluate = bridge->scriptEvaluator("main");
  bridge.reset();
  auto log = std::make_shared<test::ResponderLog>();
  scheme(goodPost(), std::make_unique<test::RecordingResponder>(log));
  ASSERT_EQ(log->responses.size(), 1u);
  EXPECT_EQ(log->responses[0].status, 500);
  messages({test::FakePostedText::of(messageText("x")), "https://hall.example/"});
  evaluate("1");
  main.drain();
  EXPECT_TRUE(view.scripts.empty());
}

TEST_F(BridgeTest, ScriptEvaluatorPostsToTheMainThread) {
  auto evaluate = bridge->scriptEvaluator("main");
  evaluate("a()");
  EXPECT_TRUE(view.scripts.empty());
  main.drain();
  EXPECT_EQ(view.scripts, std::vector<std::string>{"a()"});
}

}  // namespace
}  // namespace ph::bridge
