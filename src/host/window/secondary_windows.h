// The windows a page opens: real top-level windows of the client beside the
// main window, with the same browsing data, the engine's Referer and the
// opener the page asked for. new_window_rule.h decides what opens; this
// carries it out and keeps the windows:
//   - a window the engine makes for window.open (or a form) is related to
//     its opener's web view, and held back, not shown, until it is known
//     what it is (a popup shows at once; any other with its first
//     navigation, or when it has not navigated for a moment);
//   - its title is its document's with the product's name; where its
//     document is not of the application's origins, the window shows that
//     document's origin and whether the connection is secure;
//   - alert() in it shows its message without holding up the opener (they
//     share a web process); a held window's dialogs and notifications are
//     answered at once without being shown;
//   - it closes on window.close() (from its opener or itself), the close
//     button, Ctrl+W; when its web process ends; when its first load turns
//     out to be a download; a held window when the document that opened it
//     goes. The manifest's last window takes them all with it;
//   - at most Limits::maxWindows are open at once: a request beyond that
//     opens nothing (window.open returns null).
// Secondary windows carry no bridge: see WebViewScriptOptions::documentOrigins.
//
// Main thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lifecycle/app_lifecycle.h"
#include "host/navigation/user_gestures.h"
#include "host/window/new_window_rule.h"
#include "host/window/web_view_setup.h"
#include "host/window/window_registry.h"
#include "platform/platform.h"

namespace ph::host {

struct SecondaryWindowsConfig {
  WebViewSetup setup;
  std::string productName;
  platform::LogicalSize size{1100, 760};  // unless the page asks for one
  std::optional<platform::Icon> icon;
};

struct SecondaryWindowLimits {
  std::size_t maxWindows = 10;
  // A held window that neither navigated nor turned out a popup by then is
  // one the page writes into: it shows.
  std::chrono::milliseconds heldGrace{1000};
};

class SecondaryWindows {
 public:
  using Limits = SecondaryWindowLimits;

  SecondaryWindows(platform::Platform& platform, WindowRegistry& windows, AppLifecycle& lifecycle, Limits limits = {});
  ~SecondaryWindows();
  SecondaryWindows(const SecondaryWindows&) = delete;
  SecondaryWindows& operator=(const SecondaryWindows&) = delete;

  // Once the main window is made: how the windows' web views are set up.
  void configure(SecondaryWindowsConfig config);

  // One press of the user opens one thing: shared with the navigations that
  // hand an address to the desktop.
  const std::shared_ptr<GestureBudget>& gestures() const { return gestures_; }

  // WebViewOptions::onNewWindow of web view `openerLabel`.
  std::function<platform::NewWindowAnswer(const platform::NewWindowRequest&)> requestHandler(std::string openerLabel);
  platform::NewWindowAnswer request(const std::string& openerLabel, const platform::NewWindowRequest& request);

  // The web views that post to `webviewLabel`'s message handler and may hold
  // the invoke key: windows made for its pages by the engine, related to it,
  // that show a document of the application's origins.
  std::vector<std::string> sharedMessageSenders(std::string_view webviewLabel) const;

  // A new document committed in web view `label`: windows it held back go.
  void documentCommitted(const std::string& label);

  // Labels of the secondary windows open now, oldest first.
  std::vector<std::string> labels() const;

 private:
  struct Record;
  Record* find(std::string_view label);
  const Record* find(std::string_view label) const;
  // Forgets records whose window has gone.
  void prune();
  platform::NewWindowAnswer open(const std::string& openerLabel, const WindowRoute& route,
                                 const platform::NewWindowRequest& request);
  platform::WebViewOptions webViewOptions(const std::string& label, bool related);
  // The first navigation of a window, and the ones after it.
  bool navigation(const std::string& label, const platform::NavigationRequest& request);
  void readyToShow(const std::string& label, bool popup);
  void pageLoaded(const std::string& label, const platform::PageLoadEvent& load);
  void show(Record& record);
  // Closes the window once the engine's current signal has returned.
  void closeLater(const std::string& label);
  platform::Window* window(std::string_view label) const;

  platform::Platform& platform_;
  WindowRegistry& windows_;
  AppLifecycle& lifecycle_;
  Limits limits_;
  std::optional<SecondaryWindowsConfig> config_;
  std::shared_ptr<GestureBudget> gestures_ = std::make_shared<GestureBudget>();
  std::unique_ptr<NewWindowRule> rule_;
  std::vector<std::unique_ptr<Record>> records_;
  unsigned nextNumber_ = 1;
  std::shared_ptr<SecondaryWindows*> self_;  // posted tasks and timers find this through it
};

}  // namespace ph::host
