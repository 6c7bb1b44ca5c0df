// Scheme requests from a page: any method, URI, headers and body. Every
// request gets exactly one response, except a call with a wrong invoke key,
// which gets none.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/transport/scheme_transport.h"
#include "support/fake_scheme_body.h"
#include "support/recording_responder.h"
#include "support/refusing_bridge.h"

namespace {

using namespace ph;
using namespace ph::bridge;

using fixture::kBridgeKey;

// Input: lines "method\nuri\nName: value\n...\n\nbody". Short inputs are
// completed with a valid request so that the later checks are reached too.
platform::SchemeRequest requestFrom(std::string_view in, std::string* bodyText = nullptr) {
  platform::SchemeRequest r;
  auto line = [&in]() {
    size_t nl = in.find('\n');
    std::string_view l = in.substr(0, nl);
    in = nl == std::string_view::npos ? std::string_view{} : in.substr(nl + 1);
    return std::string(l);
  };
  r.method = line();
  r.uri = line();
  while (!in.empty()) {
    std::string h = line();
    if (h.empty()) break;
    size_t colon = h.find(':');
    if (colon == std::string::npos) {
      r.headers.push_back({h, ""});
    } else {
      size_t v = colon + 1;
      if (v < h.size() && h[v] == ' ') ++v;
      r.headers.push_back({h.substr(0, colon), h.substr(v)});
    }
  }
  r.body = std::make_shared<test::FakeSchemeBody>(std::string(in));
  if (bodyText) *bodyText = std::string(in);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  // The pure decoder and encoder.
  std::string body;
  auto request0 = requestFrom(in, &body);
  auto decoded = decodeSchemeRequest(std::move(request0), body);
  if (decoded) {
    if (decoded->body.isJson()) (void)encodeSchemeReply(BridgeResponse::error(decoded->body.json()));
    (void)encodeSchemeReply(BridgeResponse::okBytes(decoded->cmd));
  } else if (decoded.error().message.empty()) {
    std::abort();
  }

  // The whole handler.
  static fixture::CountingWebView view;
  static std::shared_ptr<Bridge> bridge = fixture::makeRefusingBridge(view);
  static auto handler = bridge->ipcSchemeHandler("main");

  // A wrong key is seen once the headers decode; the body is then never read.
  auto request = requestFrom(in);
  bool wrongKey = false;
  if (request.method == "POST") {
    auto again = requestFrom(in);
    auto headers = decodeSchemeHeaders(again);
    wrongKey = headers && headers->request.invokeKey != kBridgeKey;
  }
  auto log = std::make_shared<test::ResponderLog>();
  handler(std::move(request), std::make_unique<test::RecordingResponder>(log));
  if (log->responses.size() != (wrongKey ? 0u : 1u)) std::abort();
  return 0;
}
