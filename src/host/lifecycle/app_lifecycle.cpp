// The close-and-exit flow of windows and the application.
#include "host/lifecycle/app_lifecycle.h"

#include "common/guarded.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace ph::host {

namespace ev = event_names;
using nlohmann::json;

AppLifecycle::AppLifecycle(platform::Platform& platform, WindowRegistry& windows, EventHub& events, LoopControl& loop,
                           FailureSink onFailure)
    : platform_(platform), windows_(windows), events_(events), loop_(loop), onFailure_(std::move(onFailure)) {}

void AppLifecycle::guarded(const std::function<void()>& body) {
  runGuarded(
      body,
      [this](const std::string& message) {
        if (onFailure_) onFailure_(message);
      },
      "unknown failure in a window event handler");
}

platform::Window* AppLifecycle::liveWindow(std::string_view label) const {
  const WindowRecord* record = windows_.find(label);
  return record ? record->window.get() : nullptr;
}

void AppLifecycle::emit(std::string_view window, std::string_view event, const json& payload) {
  // A payload that cannot be serialised cancels this one event; the flow
  // that raised it goes on.
  (void)events_.emitToWindow(window, event, payload);
}

void AppLifecycle::runEvent(RunEvent& event) {
  if (runEventHandler_) runEventHandler_(event);
}

void AppLifecycle::requestClose(std::string_view windowLabel, AskPage ask) {
  if (!liveWindow(windowLabel)) return;  // unknown, or already closing
  std::string label(windowLabel);

  RunEvent request;
  request.kind = RunEvent::Kind::CloseRequested;
  request.window = label;
  // The page-event bridge: a page that listens takes over the decision.
  if (events_.hasPageListener(label, ev::kCloseRequested)) request.prevent();
  emit(label, ev::kCloseRequested, nullptr);
  runEvent(request);
  if (request.prevented) return;
  if (ask == AskPage::No) {
    (void)destroyWindow(label);
    return;
  }
  // The last window of the manifest takes the windows its pages opened with
  // it: their pages are asked too.
  std::vector<std::string> asked{label};
  const WindowRecord* record = windows_.find(label);
  if (record && !record->secondary && !otherPrimaryThan(label)) {
    for (const std::string& other : windows_.labels()) {
      const WindowRecord* r = windows_.find(other);
      if (r && r->secondary) asked.push_back(other);
    }
  }
  afterPagesAgree(std::move(asked), [this, label] { (void)destroyWindow(label); });
}

bool AppLifecycle::otherPrimaryThan(std::string_view label) const {
  for (const std::string& other : windows_.labels()) {
    const WindowRecord* r = windows_.find(other);
    if (r && !r->secondary && r->label != label && r->window) return true;
  }
  return false;
}

void AppLifecycle::afterPagesAgree(std::vector<std::string> labels, std::function<void()> then) {
  while (!labels.empty()) {
    platform::Window* w = liveWindow(labels.front());
    platform::WebView* view = w ? w->webView() : nullptr;
    labels.erase(labels.begin());
    if (!view) continue;
    // The page may ask the user; the rest waits for the answer. A page whose
    // user chose to stay never answers, and nothing more happens.
    view->tryClose([this, rest = std::move(labels), then = std::move(then)]() mutable {
      guarded([&] { afterPagesAgree(std::move(rest), std::move(then)); });
    });
    return;
  }
  then();
}

Result<void> AppLifecycle::destroyWindow(std::string_view windowLabel) {
  if (!releaseWindow(windowLabel)) return fail("window not found");
  if (!windows_.empty() && !windows_.hasPrimary()) {
    // The manifest's last window has gone: the windows its pages opened go
    // with it, without a further question.
    for (const std::string& label : windows_.labels()) (void)releaseWindow(label);
  }
  if (windows_.empty()) requestExit(std::nullopt);
  return {};
}

bool AppLifecycle::releaseWindow(std::string_view windowLabel) {
  WindowRecord* record = windows_.find(windowLabel);
  if (!record) return false;
  std::string label = record->label;
  std::string webview = record->webviewLabel;

  // Take the native window out of its record before releasing it, so that
  // callbacks raised while it is torn down see a closed window.
  std::unique_ptr<platform::Window> native = std::move(record->window);
  if (!native) return false;
  native.reset();
  if (!webview.empty()) events_.forgetWebView(webview);

  emit(label, ev::kDestroyed, nullptr);
  RunEvent destroyed;
  destroyed.kind = RunEvent::Kind::Destroyed;
  destroyed.window = label;
  runEvent(destroyed);

  if (lastFocused_ == label) lastFocused_.clear();
  themes_.erase(label);
  windows_.remove(label);
  return true;
}

void AppLifecycle::requestExit(std::optional<int> code) {
  RunEvent request;
  request.kind = RunEvent::Kind::ExitRequested;
  request.code = code;
  runEvent(request);
  if (request.prevented) return;
  loop_.requestExit(code.value_or(0));
}

void AppLifecycle::finalEvent() {
  if (finalDelivered_) return;
  finalDelivered_ = true;
  RunEvent exit;
  exit.kind = RunEvent::Kind::Exit;
  runEvent(exit);
  // Close what is left, web views first, without close requests.
  for (const std::string& label : windows_.labels()) {
    WindowRecord* record = windows_.find(label);
    if (!record || !record->window) continue;
    if (!record->webviewLabel.empty()) events_.forgetWebView(record->webviewLabel);
    std::unique_ptr<platform::Window> native = std::move(record->window);
    native.reset();
  }
  for (const std::string& label : windows_.labels()) windows_.remove(label);
  lastFocused_.clear();
  themes_.clear();
}

void AppLifecycle::quit() {
  guarded([&] {
    afterPagesAgree(windows_.labels(), [this] {
      finalEvent();
      loop_.quitNow();
    });
  });
}

std::string AppLifecycle::keyWindow() const {
  std::vector<std::string> labels = windows_.labels();
  for (const std::string& label : labels)
    if (platform::Window* w = liveWindow(label); w && w->isFocused()) return label;
  if (!lastFocused_.empty() && liveWindow(lastFocused_)) return lastFocused_;
  std::string only;
  for (const std::string& label : labels) {
    if (!liveWindow(label)) continue;
    if (!only.empty()) return {};
    only = label;
  }
  return only;
}

}  // namespace ph::host
