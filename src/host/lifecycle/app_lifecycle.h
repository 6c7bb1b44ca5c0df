// Window events and the close-and-exit flow: turns what the platform reports
// about windows and file drags into page events, decides when a window is
// closed and when the run loop ends, and carries out the menu's window and
// application actions on the key window.
//
// Wiring (main thread):
//   AppLifecycle app(platform, windows, events, loopControl, failureSink);
//   auto w = platform.createWindow(options, app.windowCallbacks("main"));
//   windows.add("main", std::move(*w));
//   webViewOptions.onDrag = app.dragHandler("main");
//   webViewOptions.onAutomationClose = app.closeRequestHandler("main");
//   ... create the web view, windows.setWebViewLabel("main", "main"),
//   app.announceWindowCreated("main"); app.announceWebViewCreated("main");
//   menus.setApplicationMenu(id, platform, app);     // AppLifecycle is the MenuActions
//   when the loop has ended (no failure): app.finalEvent();
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "host/lifecycle/events.h"
#include "host/menu/menu.h"
#include "host/window/window_registry.h"
#include "platform/platform.h"

namespace ph::host {

// How the lifecycle ends the run loop; implemented by the shell.
class LoopControl {
 public:
  virtual ~LoopControl() = default;
  // Ends the run loop after the current batch of events; the process then
  // receives the final event and ends with `code`.
  virtual void requestExit(int code) = 0;
  // Ends the process now with status 0. The final event has been delivered.
  virtual void quitNow() = 0;
};

// Receives a failure raised inside a platform callback; the shell stops the
// loop and ends the process with status 101.
using FailureSink = std::function<void(const std::string& message)>;

// What the application's run-event handler receives.
struct RunEvent {
  enum class Kind {
    CloseRequested,  // window: a close request (may be prevented)
    Destroyed,       // window: the native window is gone
    ExitRequested,   // an exit request (may be prevented)
    Exit,            // the final event
  };
  Kind kind = Kind::Exit;
  std::string window;       // CloseRequested, Destroyed
  std::optional<int> code;  // ExitRequested
  bool prevented = false;

  void prevent() { prevented = true; }
};
using RunEventHandler = std::function<void(RunEvent& event)>;

class AppLifecycle final : public MenuActions {
 public:
  AppLifecycle(platform::Platform& platform, WindowRegistry& windows, EventHub& events, LoopControl& loop,
               FailureSink onFailure);

  // The application's run-event handler (none acts in this program).
  void setRunEventHandler(RunEventHandler handler) { runEventHandler_ = std::move(handler); }

  // ---- platform callbacks of one window --------------------------------------
  // Each looks the window up by label when it fires; events for a window that
  // is not (or no longer) in the registry are ignored.
  platform::WindowCallbacks windowCallbacks(std::string windowLabel);
  // For WebViewOptions::onDrag of the window's web view.
  std::function<void(const platform::DragEvent&)> dragHandler(std::string windowLabel);
  // Runs the close flow of the window (for WebViewOptions::onAutomationClose).
  std::function<void()> closeRequestHandler(std::string windowLabel);

  // "vantle://window-created" / "vantle://webview-created" to every listener.
  // The window's theme now is what later theme changes are compared with.
  void announceWindowCreated(std::string_view windowLabel);
  void announceWebViewCreated(std::string_view webviewLabel);

  // A new document committed in the web view: the listeners the previous
  // document registered went with it.
  void documentCommitted(const std::string& webviewLabel);

  // Another start of the program asked this one to come forward: the key
  // window is shown in front.
  void present();

  // ---- the flows ----------------------------------------------------------------
  // Whether a close first lets the page run its beforeunload handlers (which
  // may ask the user to confirm leaving). A close the user asked for does;
  // one asked for by the automation session does not.
  enum class AskPage { Yes, No };
  // The close flow: page-event bridge (prevent when a page listens for
  // "vantle://close-requested", then emit it), run-event handler, and unless
  // prevented, destroyWindow, once the page agrees (and, for the manifest's
  // last window, the pages of the windows that would go with it).
  void requestClose(std::string_view windowLabel, AskPage ask = AskPage::Yes);
  // Releases the native window and its web view, emits "vantle://destroyed",
  // removes the record; when no window of the manifest's is left, the
  // windows pages opened go too, and an exit request without code is
  // raised once no window is left. Fails when the window does not exist.
  Result<void> destroyWindow(std::string_view windowLabel);
  // The exit request: run-event handler, then (unless prevented) the loop
  // ends with the code (0 when absent).
  void requestExit(std::optional<int> code);
  // The final event: run-event handler, then every remaining web view and
  // window is closed without a close request. Delivered once; later calls
  // do nothing.
  void finalEvent();
  bool finalEventDelivered() const { return finalDelivered_; }
  // Quit: once every page agrees (beforeunload), the final event, then the
  // process ends with status 0. No close request and no exit request are
  // raised. Also the menu's Quit.
  void quit() override;

  // The window the menu actions apply to: the focused one, else the last one
  // that had focus, else the only open one; "" when there is none.
  std::string keyWindow() const;

  // ---- MenuActions ------------------------------------------------------------------
  void editing(platform::EditCommand command) override;
  void minimize() override;
  void toggleMaximize() override;
  void toggleFullscreen() override;
  void closeWindow() override;
  void about(const AboutMetadata* metadata) override;
  void bringAllToFront() override;

 private:
  // Runs `body`; a failure it throws goes to the failure sink.
  void guarded(const std::function<void()>& body);
  platform::Window* liveWindow(std::string_view label) const;
  // destroyWindow without what follows the last window: false when there is
  // no such open window.
  bool releaseWindow(std::string_view windowLabel);
  bool otherPrimaryThan(std::string_view label) const;
  void emit(std::string_view window, std::string_view event, const nlohmann::json& payload);
  void runEvent(RunEvent& event);
  // Runs `then` once the web view of every window in `labels` has let its
  // page agree to be closed, one after the other.
  void afterPagesAgree(std::vector<std::string> labels, std::function<void()> then);

  platform::Platform& platform_;
  WindowRegistry& windows_;
  EventHub& events_;
  LoopControl& loop_;
  FailureSink onFailure_;
  RunEventHandler runEventHandler_;
  std::string lastFocused_;
  std::map<std::string, platform::Theme, std::less<>> themes_;  // last theme told, per window
  bool finalDelivered_ = false;
};

}  // namespace ph::host
