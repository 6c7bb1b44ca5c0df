// A bridge wired as the product wires it, without the platform: no grants
// (every module command is refused), the channel module, a fixed invoke key
// and one web view labelled "main" that counts the scripts evaluated in it.
// Header-only, so the fuzz targets and benchmarks use it without GoogleTest.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "bridge/channels.h"

namespace ph::fixture {

inline constexpr const char* kBridgeKey = "0123456789abcdefghij";

class CountingWebView final : public platform::WebView {
 public:
  const std::string& label() const override { return label_; }
  void evaluateScript(std::string_view script) override {
    ++scripts;
    lastScriptSize = script.size();
  }
  std::string currentUrl() const override { return {}; }
  void editingCommand(platform::EditCommand) override {}
  void print() override {}
  void setZoom(double) override {}
  // Loads and closing play no part in the bridge.
  void loadUrl(const std::string&) override {}
  void reload() override {}
  void reloadBypassingCache() override {}
  void goInHistory(platform::HistoryStep) override {}
  void showPage(const std::string&, const std::string&) override {}
  void tryClose(std::function<void()>) override {}
  void notificationClicked(uint64_t) override {}
  void closeNotification(uint64_t) override {}

  int scripts = 0;
  std::size_t lastScriptSize = 0;

 private:
  std::string label_ = "main";
};

// The main thread of these fixtures: tasks wait here until drainMain().
inline std::deque<std::function<void()>>& mainTasks() {
  static std::deque<std::function<void()>> tasks;
  return tasks;
}
inline void drainMain() {
  while (!mainTasks().empty()) {
    auto task = std::move(mainTasks().front());
    mainTasks().pop_front();
    task();
  }
}

inline std::shared_ptr<bridge::Bridge> makeRefusingBridge(CountingWebView& view) {
  using namespace ph::bridge;
  auto authority = CallAuthority::create(PermissionCatalogue{}, ResolvedGrants{});
  auto registry = std::make_shared<ModuleRegistry>();
  registry->registerModule(channelModule(std::make_shared<ChannelDataStore>()));
  return Bridge::create(
      {InvokeKey(kBridgeKey),
       std::shared_ptr<const CallAuthority>(std::move(authority).value()),
       registry,
       MainThread{[](std::function<void()> task) { mainTasks().push_back(std::move(task)); }, [] { return true; }},
       {[&view](std::string_view l) -> platform::WebView* { return l == "main" ? &view : nullptr; },
        [](std::string_view) { return std::optional<std::string>("main"); }},
       [](std::string_view) {}});
}

}  // namespace ph::fixture
