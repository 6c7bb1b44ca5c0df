// Native cost of one bridge call: decoding, dispatch to a refusal and reply
// encoding, on each transport, for small and large payloads.
#include <benchmark/benchmark.h>

#include <memory>

#include "bridge/bridge.h"
#include "bridge/transport/message_transport.h"
#include "bridge/transport/scheme_transport.h"
#include "support/fake_posted_text.h"
#include "support/fake_scheme_body.h"
#include "support/refusing_bridge.h"

namespace {

using namespace ph;
using namespace ph::bridge;

using fixture::kBridgeKey;

class Responder : public platform::SchemeResponder {
 public:
  void respond(platform::SchemeResponse r) override { benchmark::DoNotOptimize(r.body.data()); }
};

fixture::CountingWebView view;

std::shared_ptr<Bridge> makeBridge() { return fixture::makeRefusingBridge(view); }

std::string payload(size_t bytes) {
  std::string s = R"({"data":")";
  s += std::string(bytes, 'x');
  s += "\"}";
  return s;
}

void SchemeCall(benchmark::State& state) {
  auto bridge = makeBridge();
  auto handler = bridge->ipcSchemeHandler("main");
  std::string body = payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    platform::SchemeRequest r;
    r.method = "POST";
    r.uri = "ipc://localhost/plugin%3Awindow%7Cstart_dragging";
    r.headers = {{"Content-Type", "application/json"},
                 {"Vantle-Invoke-Key", kBridgeKey},
                 {"Origin", "https://hall.varnel.com"},
                 {"Vantle-Callback", "1234567"},
                 {"Vantle-Error", "7654321"}};
    r.body = std::make_shared<ph::test::FakeSchemeBody>(body);
    handler(std::move(r), std::make_unique<Responder>());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(SchemeCall)->Arg(16)->Arg(64 * 1024)->Arg(10 * 1024 * 1024);

void MessageCall(benchmark::State& state) {
  auto bridge = makeBridge();
  auto handler = bridge->messageHandler("main");
  std::string text = R"({"cmd":"plugin:window|start_dragging","callback":1,"error":2,"payload":)" +
                     payload(static_cast<size_t>(state.range(0))) + R"(,"__VANTLE_INVOKE_KEY__":")" + kBridgeKey +
                     "\"}";
  auto posted = ph::test::FakePostedText::of(text);
  for (auto _ : state) {
    handler({posted, "https://hall.varnel.com/"});
    fixture::drainMain();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(MessageCall)->Arg(16)->Arg(64 * 1024)->Arg(10 * 1024 * 1024);

// A large text without the key, refused from its last characters.
void KeylessMessageRefusal(benchmark::State& state) {
  auto bridge = makeBridge();
  auto handler = bridge->messageHandler("main");
  std::string text = R"({"cmd":"plugin:window|start_dragging","callback":1,"error":2,"payload":)" +
                     payload(static_cast<size_t>(state.range(0))) + "}";
  auto posted = ph::test::FakePostedText::of(text);
  for (auto _ : state) {
    handler({posted, "https://hall.varnel.com/"});
    fixture::drainMain();
  }
}
BENCHMARK(KeylessMessageRefusal)->Arg(16)->Arg(30 * 1024 * 1024);

void MessageReplyEncoding(benchmark::State& state) {
  std::string json = payload(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string s = encodeMessageReply(1, 2, BridgeResponse::okJson(json));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
}
BENCHMARK(MessageReplyEncoding)->Arg(16)->Arg(64 * 1024)->Arg(10 * 1024 * 1024);

}  // namespace
