/*
 * Checks the single-use reply handle and the generated invoke key. Copies of a ReplySink share one
 * call: the first reply wins, and its delivery goes to a main-thread queue that the test runs with
 * drain(). When the last copy goes without an answer, the fallback is delivered if one was set,
 * and otherwise the callback is just destroyed there.
 */
#include "bridge/transport/reply_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge_test_util.h"

namespace ph::bridge {
namespace {

struct Log {
  std::vector<std::string> delivered;
  std::thread::id deliveredOn;
};

TEST(ReplySink, DeliversOnceOnTheMainThread) {
  testing::MainQueue main;
  auto log = std::make_shared<Log>();
  ReplySink sink(
      [log](BridgeResponse r) {
        log->delivered.push_back(r.data());
        log->deliveredOn = std::this_thread::get_id();
      },
      main.mainThread());
  EXPECT_TRUE(sink.pending());
  std::atomic<int> won{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread holds its own copy of the sink, yet just one reply() among the eight may return
    // true.
    threads.emplace_back([sink, i, &won] {
      if (sink.reply(BridgeResponse::okJson(std::to_string(i)))) won++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_FALSE(sink.pending());
  EXPECT_TRUE(log->delivered.empty());  // not yet: waiting for the main thread
  main.drain();
  ASSERT_EQ(log->delivered.size(), 1u);
  EXPECT_EQ(log->deliveredOn, std::this_thread::get_id());
}

struct Resource {
  explicit Resource(std::shared_ptr<int> d) : destroyed(std::move(d)) {}
  ~Resource() { ++*destroyed; }
  std::shared_ptr<int> destroyed;
};

TEST(ReplySink, ReleasedUnansweredLeavesNothing) {
  testing::MainQueue main;
  auto destroyed = std::make_shared<int>(0);
  int calls = 0;
  {
    auto res = std::make_shared<Resource>(destroyed);
    ReplySink sink([res, &calls](BridgeResponse) { ++calls; }, main.mainThread());
    // From here only the sink's callback keeps the resource alive, so the counter shows when that
    // callback is destroyed.
    res.reset();
    ReplySink copy = sink;
    sink.release();
    EXPECT_EQ(*destroyed, 0);  // a copy still holds the call
    copy.release();
    EXPECT_FALSE(copy.pending());
  }
  // The transport's resources are released on the main thread, and nothing is sent.
  EXPECT_EQ(*destroyed, 0);
  main.drain();
  EXPECT_EQ(*destroyed, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(main.pending(), 0u);
}

TEST(ReplySink, FallbackWhenDroppedUnanswered) {
  testing::MainQueue main;
  std::vector<std::string> got;
  {
    ReplySink sink([&](BridgeResponse r) { got.push_back(r.errorValue().get<std::string>()); }, main.mainThread());
    sink.setFallback(BridgeResponse::refusal("dropped"));
    // This copy is released on another thread first; the last handle goes at the end of the block,
    // and the result is read after drain().
    std::thread([s = sink]() mutable { s.release(); }).join();
  }
  main.drain();
  EXPECT_EQ(got, std::vector<std::string>{"dropped"});

  got.clear();
  {
    ReplySink sink([&](BridgeResponse r) { got.push_back(r.isOk() ? r.data() : "error"); }, main.mainThread());
    sink.setFallback(BridgeResponse::refusal("dropped"));
    sink.reply(BridgeResponse::okJson("1"));
  }
  main.drain();
  EXPECT_EQ(got, std::vector<std::string>{"1"});
}

TEST(ReplySink, EmptySinkAndImmediateMainThread) {
  ReplySink empty;
  EXPECT_FALSE(empty.pending());
  EXPECT_FALSE(empty.reply(BridgeResponse::okJson("1")));
  int calls = 0;
  // This main thread runs handed-over work at once, so the call is counted without a drain.
  ReplySink now([&](BridgeResponse) { ++calls; }, testing::immediateMainThread());
  now(BridgeResponse::okJson("1"));
  EXPECT_EQ(calls, 1);
}

TEST(InvokeKey, GeneratedKeysAreTwentyZ85Characters) {
  auto a = InvokeKey::generate();
  auto b = InvokeKey::generate();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->text().size(), 20u);
  EXPECT_NE(a->text(), b->text());
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  for (char c : a->text()) EXPECT_NE(alphabet.find(c), std::string::npos);
  // The comparison covers the whole text: one character more or an empty text does not match.
  EXPECT_TRUE(a->matches(a->text()));
  EXPECT_FALSE(a->matches(b->text()));
  EXPECT_FALSE(a->matches(a->text() + "x"));
  EXPECT_FALSE(a->matches(""));
}

}  // namespace
}  // namespace ph::bridge
