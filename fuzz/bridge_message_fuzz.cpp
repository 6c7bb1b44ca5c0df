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
#include "bridge/channels.h"
#include "bridge/json_reader.h"
#include "bridge/message_transport.h"
#include "web/percent_decode.h"

namespace {

using namespace ph;
using namespace ph::bridge;

constexpr const char* kKey = "0123456789abcdefghij";

class View : public platform::WebView {
 public:
  const std::string& label() const override { return label_; }
  void evaluateScript(std::string_view) override { ++scripts; }
  std::string currentUrl() const override { return {}; }
  void editingCommand(platform::EditCommand) override {}
  void print() override {}
  int scripts = 0;

 private:
  std::string label_ = "main";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);

  auto decoded = decodeMessageText(text);
  (void)postedString(text);

  // Arbitrary handler output through the reply encoder.
  std::string script = encodeMessageReply(1, 2, BridgeResponse::okJson(text));
  if (script.rfind("window.__VANTLE_INTERNALS__.runCallback(", 0) != 0) std::abort();
  (void)encodeMessageReply(1, 2, BridgeResponse::okBytes(text.substr(0, 4096)));
  (void)consoleErrorScript(text.substr(0, 4096));

  static View view;
  static std::shared_ptr<Bridge> bridge = [] {
    auto authority = CallAuthority::create(PermissionCatalogue{}, ResolvedGrants{});
    auto registry = std::make_shared<ModuleRegistry>();
    registry->registerModule(channelModule(std::make_shared<ChannelDataStore>()));
    return Bridge::create({InvokeKey(kKey), std::shared_ptr<const CallAuthority>(std::move(authority).value()),
                           registry, MainThread{{}, [] { return true; }},
                           {[](std::string_view l) -> platform::WebView* { return l == "main" ? &view : nullptr; },
                            [](std::string_view) { return std::optional<std::string>("main"); }},
                           [](std::string_view) {}});
  }();
  static auto handler = bridge->messageHandler("main");

  // As the platform delivers it: the posted string as JSON text. Invalid
  // UTF-8 makes the posted value unreadable, so such input is dropped.
  int before = view.scripts;
  handler({dumpJson(Json(text)), "https://hall.example/"});
  int produced = view.scripts - before;
  bool validUtf8 = web::utf8Lossy(text) == text;
  if (produced > 1) std::abort();
  if (decoded && decoded->invokeKey != kKey && produced != 0) std::abort();
  if (validUtf8 && (!decoded || decoded->invokeKey == kKey) && produced != 1) std::abort();
  return 0;
}
