// Script messages from a page: any text. Decoding never crashes; each
// message produces at most one script (a reply or a console error), and
// none for a wrong invoke key. Reply encoding of arbitrary handler output
// always yields a script whose value is valid.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/transport/json_reader.h"
#include "bridge/transport/message_transport.h"
#include "support/fake_posted_text.h"
#include "support/refusing_bridge.h"
#include "web/utf8.h"

namespace {

using namespace ph;
using namespace ph::bridge;

using fixture::kBridgeKey;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  auto decoded = decodeMessageText(text);
  (void)peekErrorId(text);
  (void)presentedKeyInTail(text);

  // Arbitrary handler output through the reply encoder.
  std::string script = encodeMessageReply(1, 2, BridgeResponse::okJson(text));
  if (script.rfind("window.__VANTLE_INTERNALS__.runCallback(", 0) != 0) std::abort();
  (void)encodeMessageReply(1, 2, BridgeResponse::okBytes(text.substr(0, 4096)));
  (void)consoleErrorScript(text.substr(0, 4096));

  static fixture::CountingWebView view;
  static std::shared_ptr<Bridge> bridge = fixture::makeRefusingBridge(view);
  static auto handler = bridge->messageHandler("main");

  // As the platform delivers it: a page string (ill-formed UTF-8 becomes
  // U+FFFD, as it would in a page). A text without the key where the page
  // scripts put it produces nothing; a keyed one a reply, or a console error
  // (and a reply when its error id can be read).
  int before = view.scripts;
  handler({test::FakePostedText::of(text), "https://hall.example/"});
  fixture::drainMain();
  int produced = view.scripts - before;
  std::string page = web::toValidUtf8(text);
  bool keyed = endsWithInvokeKey(page, InvokeKey(kBridgeKey));
  if (!keyed && produced != 0) std::abort();
  if (keyed && (produced < 1 || produced > 2)) std::abort();
  if (keyed && decoded && page == text && produced != 1) std::abort();
  return 0;
}
