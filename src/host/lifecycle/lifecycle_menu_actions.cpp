// The menu's window and application actions, applied to the key window.
#include "host/lifecycle/app_lifecycle.h"

#include <memory>
#include <utility>

namespace ph::host {

void AppLifecycle::editing(platform::EditCommand command) {
  guarded([&] {
    platform::Window* w = liveWindow(keyWindow());
    if (!w) return;
    if (platform::WebView* view = w->webView()) view->editingCommand(command);
  });
}

void AppLifecycle::minimize() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->minimize();
  });
}

void AppLifecycle::toggleMaximize() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->toggleMaximize();
  });
}

void AppLifecycle::toggleFullscreen() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->setFullscreen(!w->isFullscreen());
  });
}

void AppLifecycle::closeWindow() {
  guarded([&] {
    std::string label = keyWindow();
    if (!label.empty()) requestClose(label, AskPage::Yes);
  });
}

void AppLifecycle::about(const AboutMetadata* metadata) {
  guarded([&] { platform_.showAbout(metadata ? aboutInfoFor(*metadata) : platform::AboutInfo{}); });
}

// Linux has no application-wide window ordering to apply; the windows stay
// where they are.
void AppLifecycle::bringAllToFront() {}

}  // namespace ph::host
