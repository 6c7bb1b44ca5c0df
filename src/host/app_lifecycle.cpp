/*
 * Turns native window callbacks, menu commands and close or exit requests into page events,
 * RunEvents for the host's handler, and window teardown. A close runs through requestClose, which
 * lets a listening page or the host hold it back, then afterPagesAgree, then destroyWindow;
 * removing the last window leads on to requestExit. quit takes another way: it asks the pages,
 * delivers the final event and stops the loop. A window counts as live while its record still owns
 * the native object, and the callbacks test this before emitting. `themes_` and `lastFocused_`
 * follow the windows and are cleaned up with them.
 */
#include "host/app_lifecycle.h"

#include "common/guarded.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace ph::host {

namespace ev = event_names;
using nlohmann::json;

AppLifecycle::AppLifecycle(platform::Platform& platform, WindowRegistry& windows,
                           EventHub& events, LoopControl& loop, FailureSink onFailure)
    : platform_(platform),
      windows_(windows),
      events_(events),
      loop_(loop),
      onFailure_(std::move(onFailure)) {}

// An exception skips the rest of `body` and is reported, if a sink is set. runGuarded is noexcept,
// so a sink that throws ends the process.
void AppLifecycle::guarded(const std::function<void()>& body) {
  runGuarded(body, [this](const std::string& message) {
    if (onFailure_) onFailure_(message);
  }, "unknown failure in a window event handler");
}

// Null has two causes: no record under this label, or a record whose window destroyWindow or
// finalEvent has already taken out.
platform::Window* AppLifecycle::liveWindow(std::string_view label) const {
  const WindowRecord* record = windows_.find(label);
  return record ? record->window.get() : nullptr;
}

void AppLifecycle::emit(std::string_view window, std::string_view event, const json& payload) {
  // A payload that cannot be serialised cancels this one event; the flow
  // that raised it goes on.
  (void)events_.emitToWindow(window, event, payload);
}

// The handler gets the event by reference, so callers read `prevented` after this returns. With no
// handler set, nothing is prevented here.
void AppLifecycle::runEvent(RunEvent& event) {
  if (runEventHandler_) runEventHandler_(event);
}

// The closures share one heap copy of the label and hold a plain `this`, so this object must
// outlive the windows that carry them.
platform::WindowCallbacks AppLifecycle::windowCallbacks(std::string windowLabel) {
  auto label = std::make_shared<const std::string>(std::move(windowLabel));
  platform::WindowCallbacks cb;
  // The close flow may destroy the window whose object holds this callback:
  // everything the body needs is copied out of the closure first.
  cb.closeRequested = [this, label] {
    auto keep = label;
    guarded([this, keep] { requestClose(*keep, AskPage::Yes); });
  };
  cb.resized = [this, label](platform::PhysicalSize size) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      emit(*label, ev::kResize, json{{"width", size.width}, {"height", size.height}});
    });
  };
  cb.moved = [this, label](platform::PhysicalPosition position) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      emit(*label, ev::kMove, json{{"x", position.x}, {"y", position.y}});
    });
  };
  cb.focusChanged = [this, label](bool focused) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      // Losing focus does not clear this, so keyWindow can still fall back to the window used last
      // when none reports focus.
      if (focused) lastFocused_ = *label;
      emit(*label, focused ? ev::kFocus : ev::kBlur, nullptr);
    });
  };
  cb.scaleChanged = [this, label](double scaleFactor, platform::PhysicalSize size) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      emit(*label, ev::kScaleChange,
           json{{"scaleFactor", scaleFactor},
                {"size", json{{"width", size.width}, {"height", size.height}}}});
    });
  };
  cb.themeChanged = [this, label](platform::Theme theme) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      // The platform reports every change of the theme settings; only a
      // change between light and dark is a page event.
      auto [last, added] = themes_.try_emplace(*label, theme);
      // After Dark is recorded, a second Dark report is silent and Light emits "light". A window
      // with no recorded theme emits on its first report.
      if (!added && last->second == theme) return;
      last->second = theme;
      emit(*label, ev::kThemeChanged, theme == platform::Theme::Dark ? "dark" : "light");
    });
  };
  return cb;
}

std::function<void(const platform::DragEvent&)> AppLifecycle::dragHandler(std::string windowLabel) {
  auto label = std::make_shared<const std::string>(std::move(windowLabel));
  return [this, label](const platform::DragEvent& drag) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      json position{{"x", drag.x}, {"y", drag.y}};
      switch (drag.kind) {
        case platform::DragEvent::Kind::Enter:
          emit(*label, ev::kDragEnter, json{{"paths", drag.paths}, {"position", position}});
          break;
        case platform::DragEvent::Kind::Over:
          emit(*label, ev::kDragOver, json{{"position", position}});
          break;
        case platform::DragEvent::Kind::Drop:
          emit(*label, ev::kDragDrop, json{{"paths", drag.paths}, {"position", position}});
          break;
        case platform::DragEvent::Kind::Leave:
          emit(*label, ev::kDragLeave, nullptr);
          break;
      }
    });
  };
}

// Differs from the window's own closeRequested in skipping the tryClose question. A listening page
// or the host can still hold the close back.
std::function<void()> AppLifecycle::closeRequestHandler(std::string windowLabel) {
  auto label = std::make_shared<const std::string>(std::move(windowLabel));
  return [this, label] {
    auto keep = label;  // the call may destroy the web view holding this closure
    guarded([this, keep] { requestClose(*keep, AskPage::No); });
  };
}

// Expects the window to be registered already. Recording its starting theme keeps the first
// unchanged report in themeChanged from becoming a page event.
void AppLifecycle::announceWindowCreated(std::string_view windowLabel) {
  if (platform::Window* w = liveWindow(windowLabel)) themes_.insert_or_assign(std::string(windowLabel), w->theme());
  (void)events_.emitToAll(ev::kWindowCreated, json{{"label", std::string(windowLabel)}});
}

void AppLifecycle::documentCommitted(const std::string& webviewLabel) { events_.forgetWebView(webviewLabel); }

void AppLifecycle::present() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->present();
  });
}

void AppLifecycle::announceWebViewCreated(std::string_view webviewLabel) {
  (void)events_.emitToAll(ev::kWebviewCreated, json{{"label", std::string(webviewLabel)}});
}

void AppLifecycle::requestClose(std::string_view windowLabel, AskPage ask) {
  if (!liveWindow(windowLabel)) return;  // unknown, or already closing
  // An own copy, because the continuation below may run long after the caller's text is gone.
  std::string label(windowLabel);

  RunEvent request;
  request.kind = RunEvent::Kind::CloseRequested;
  request.window = label;
  // The page-event bridge: a page that listens takes over the decision.
  if (events_.hasPageListener(label, ev::kCloseRequested)) request.prevent();
  emit(label, ev::kCloseRequested, nullptr);
  runEvent(request);
  // When a page listens, the flow ends here and the window stays open until something calls for
  // its destruction again.
  if (request.prevented) return;
  if (ask == AskPage::No) {
    (void)destroyWindow(label);
    return;
  }
  afterPagesAgree({label}, [this, label] { (void)destroyWindow(label); });
}

// Asks one page at a time and runs `then` after the last one agrees. With windows a (no web view)
// and b, a is skipped, b is asked, and b's answer re-enters with an empty list, which runs `then`.
// With no web view at all, `then` runs before this returns.
void AppLifecycle::afterPagesAgree(std::vector<std::string> labels, std::function<void()> then) {
  while (!labels.empty()) {
    platform::Window* w = liveWindow(labels.front());
    platform::WebView* view = w ? w->webView() : nullptr;
    labels.erase(labels.begin());
    if (!view) continue;
    // The page may ask the user; the rest waits for the answer. A page whose
    // user chose to stay never answers, and nothing more happens.
    view->tryClose([this, rest = std::move(labels), then = std::move(then)]() mutable {
      // The answer may come after the caller's own guard has ended, so it needs a new one. The
      // captures are moved out, which makes this callback good for a single call.
      guarded([&] { afterPagesAgree(std::move(rest), std::move(then)); });
    });
    return;
  }
  then();
}

Result<void> AppLifecycle::destroyWindow(std::string_view windowLabel) {
  WindowRecord* record = windows_.find(windowLabel);
  if (!record) return fail("window not found");
  // Copied because the record is removed further down, while the label is still needed for the
  // events and the cleanup.
  std::string label = record->label;
  std::string webview = record->webviewLabel;

  // Take the native window out of its record before releasing it, so that
  // callbacks raised while it is torn down see a closed window.
  std::unique_ptr<platform::Window> native = std::move(record->window);
  // A nested call for the same window, made while it is being torn down, stops here, so Destroyed
  // is raised once.
  if (!native) return fail("window not found");
  native.reset();
  if (!webview.empty()) events_.forgetWebView(webview);

  emit(label, ev::kDestroyed, nullptr);
  RunEvent destroyed;
  destroyed.kind = RunEvent::Kind::Destroyed;
  destroyed.window = label;
  runEvent(destroyed);

  if (lastFocused_ == label) lastFocused_.clear();
  themes_.erase(label);
  // The record goes last: during the Destroyed event the label is still registered but no longer
  // live. With windows a and b, destroying a leaves the application running, and destroying b then
  // asks for exit.
  windows_.remove(label);
  if (windows_.empty()) requestExit(std::nullopt);
  return {};
}

// An empty code marks the exit that follows the last window; the handler sees it as empty, while
// the loop receives 0. If the handler prevents it, the loop goes on even with no window left.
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
  // Set before the handler runs, so a call made from inside the handler returns at once.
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
  // Records are dropped only after the native windows are released, so callbacks raised during
  // that teardown find a record without a window and do nothing.
  for (const std::string& label : windows_.labels()) windows_.remove(label);
  lastFocused_.clear();
  themes_.clear();
}

// Raises neither CloseRequested nor ExitRequested, so the host cannot prevent it. Nothing is
// closed until the last page has agreed: one page that stays keeps all windows open, including
// those whose pages had already agreed.
void AppLifecycle::quit() {
  guarded([&] {
    afterPagesAgree(windows_.labels(), [this] {
      finalEvent();
      loop_.quitNow();
    });
  });
}

// Picks the target of the menu commands: the focused window, else the one focused last, else the
// sole live window. With two live windows and no focus known, the choice would be arbitrary, so
// the result is empty.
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

void AppLifecycle::zoom() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->toggleMaximize();
  });
}

void AppLifecycle::toggleFullscreen() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->setFullscreen(!w->isFullscreen());
  });
}

// Takes the same path as the native close request, including the question to the page.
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
