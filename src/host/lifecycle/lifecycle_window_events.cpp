// What the platform reports about windows, web views and file drags,
// translated into page events and close requests.
#include "host/lifecycle/app_lifecycle.h"

#include <memory>
#include <utility>

namespace ph::host {

namespace ev = event_names;
using nlohmann::json;

// Each closure shares one immutable copy of the label and holds a bare `this`, so the AppLifecycle
// must outlive every callback handed out here. Except for the close request, a report about a
// window that is no longer live is dropped before it changes state or reaches a page.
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
      // A blur leaves lastFocused_ alone, so it goes on naming the window that last gained focus
      // even while none of them has it.
      if (focused) lastFocused_ = *label;
      emit(*label, focused ? ev::kFocus : ev::kBlur, nullptr);
    });
  };
  cb.scaleChanged = [this, label](double scaleFactor, platform::PhysicalSize size) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      emit(*label, ev::kScaleChange,
           json{{"scaleFactor", scaleFactor}, {"size", json{{"width", size.width}, {"height", size.height}}}});
    });
  };
  cb.themeChanged = [this, label](platform::Theme theme) {
    guarded([&] {
      if (!liveWindow(*label)) return;
      // The platform reports every change of the theme settings; only a
      // change between light and dark is a page event.
      auto [last, added] = themes_.try_emplace(*label, theme);
      // With Light recorded, a second Light report stops here, while Dark is stored and emitted as
      // "dark". If nothing was recorded, try_emplace has just stored this same theme, so `added`
      // has to be tested too or that first report would be lost.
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
      // File paths travel only with Enter and Drop; Over carries just the position, and Leave has
      // a null payload.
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

// Differs from the closeRequested callback in passing AskPage::No, where that one passes
// AskPage::Yes.
std::function<void()> AppLifecycle::closeRequestHandler(std::string windowLabel) {
  auto label = std::make_shared<const std::string>(std::move(windowLabel));
  return [this, label] {
    auto keep = label;  // the call may destroy the web view holding this closure
    guarded([this, keep] { requestClose(*keep, AskPage::No); });
  };
}

void AppLifecycle::announceWindowCreated(std::string_view windowLabel) {
  // Records the starting theme so that a later report of the same theme is not taken for a change.
  // Assigning, not just inserting, also replaces a value left behind by an earlier window with
  // this label.
  if (platform::Window* w = liveWindow(windowLabel)) themes_.insert_or_assign(std::string(windowLabel), w->theme());
  (void)events_.emitToAll(ev::kWindowCreated, json{{"label", std::string(windowLabel)}});
}

// The recorded listeners belong to the page that the new document replaces. If they stayed, events
// would still be delivered for handlers the new page never registered, and hasPageListener would
// go on counting them.
void AppLifecycle::documentCommitted(const std::string& webviewLabel) { events_.forgetWebView(webviewLabel); }

void AppLifecycle::present() {
  guarded([&] {
    if (platform::Window* w = liveWindow(keyWindow())) w->present();
  });
}

void AppLifecycle::announceWebViewCreated(std::string_view webviewLabel) {
  (void)events_.emitToAll(ev::kWebviewCreated, json{{"label", std::string(webviewLabel)}});
}

}  // namespace ph::host
