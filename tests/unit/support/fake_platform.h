// A scripted stand-in for platform::Platform, Window and WebView. It keeps
// every call it receives so that tests can check what the host asked of the
// window system, and it lets tests fire the window callbacks and web view
// handlers the way the real backend would.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ph::test {

class FakePlatform;

class FakeWebView final : public platform::WebView {
 public:
  FakeWebView(FakePlatform& platform, platform::WebViewOptions options);
  ~FakeWebView() override;

  const std::string& label() const override { return options_.label; }
  void evaluateScript(std::string_view script) override { scripts.emplace_back(script); }
  std::string currentUrl() const override { return url; }
  void editingCommand(platform::EditCommand command) override { editing.push_back(command); }
  void print() override { ++printCount; }
  void setZoom(double level) override { zoomLevels.push_back(level); }
  void loadUrl(const std::string& target) override { loads.push_back(target); }
  void reload() override { ++reloadCount; }
  void reloadBypassingCache() override { ++freshReloadCount; }
  void goInHistory(platform::HistoryStep step) override { history.push_back(step); }
  void showPage(const std::string& html, const std::string& at) override { shownPages.push_back({html, at}); }
  void notificationClicked(uint64_t id) override { clickedNotifications.push_back(id); }
  void closeNotification(uint64_t id) override { closedNotifications.push_back(id); }
  // A page that armed no beforeunload handler agrees at once; one that did
  // (asksBeforeUnload) waits for confirmClose(), or forever.
  void tryClose(std::function<void()> confirmed) override {
    ++tryCloseCount;
    if (!asksBeforeUnload) {
      confirmed();
      return;
    }
    pendingClose = std::move(confirmed);
  }
  // The user confirmed leaving the page that asked.
  void confirmClose() {
    auto confirmed = std::move(pendingClose);
    pendingClose = nullptr;
    if (confirmed) confirmed();
  }

  const platform::WebViewOptions& options() const { return options_; }

  // Recorded calls.
  std::vector<std::string> scripts;
  std::vector<platform::EditCommand> editing;
  int printCount = 0;
  std::vector<double> zoomLevels;  // every setZoom, in order
  std::vector<std::string> loads;  // every loadUrl, in order
  int reloadCount = 0;
  int freshReloadCount = 0;
  std::vector<platform::HistoryStep> history;
  struct ShownPage {
    std::string html;
    std::string url;
  };
  std::vector<ShownPage> shownPages;
  int tryCloseCount = 0;
  std::vector<uint64_t> clickedNotifications;  // page notification ids, in order
  std::vector<uint64_t> closedNotifications;
  bool asksBeforeUnload = false;
  std::function<void()> pendingClose;
  std::string url;  // what currentUrl answers; starts as the options' url

 private:
  FakePlatform& platform_;
  platform::WebViewOptions options_;
};

class FakeWindow final : public platform::Window {
 public:
  FakeWindow(FakePlatform& platform, std::size_t index, platform::WindowOptions options,
             platform::WindowCallbacks callbacks);
  ~FakeWindow() override;

  Result<platform::WebView*> createWebView(const platform::WebViewOptions& options) override;
  platform::WebView* webView() override { return webView_.get(); }

  std::string title() const override { return options_.title; }
  platform::PhysicalSize innerSize() const override { return size; }
  platform::PhysicalPosition outerPosition() const override { return position; }
  double scaleFactor() const override { return scale; }
  bool isFocused() const override { return focused; }
  platform::Theme theme() const override { return currentTheme; }

  void minimize() override { ++minimizeCount; }
  void toggleMaximize() override {
    maximized = !maximized;
    ++toggleMaximizeCount;
  }
  bool isMaximized() const override { return maximized; }
  void setFullscreen(bool on) override {
    fullscreen = on;
    ++setFullscreenCount;
  }
  bool isFullscreen() const override { return fullscreen; }
  void startDragging() override { ++startDraggingCount; }
  void present() override { ++presentCount; }
  void setTitle(const std::string& title) override { options_.title = title; }
  void showOrigin(const std::optional<platform::OriginNotice>& notice) override { origin = notice; }

  FakeWebView* fakeWebView() { return webView_.get(); }
  const platform::WindowOptions& options() const { return options_; }
  const platform::WindowCallbacks& callbacks() const { return callbacks_; }
  std::size_t index() const { return index_; }

  // State the getters answer with; tests may change it.
  platform::PhysicalSize size{1100, 760};
  platform::PhysicalPosition position{0, 0};
  double scale = 1.0;
  bool focused = false;
  platform::Theme currentTheme = platform::Theme::Light;
  bool maximized = false;
  bool fullscreen = false;

  // Recorded calls.
  int minimizeCount = 0;
  int toggleMaximizeCount = 0;
  int setFullscreenCount = 0;
  int startDraggingCount = 0;
  int presentCount = 0;
  std::optional<platform::OriginNotice> origin;  // what showOrigin showed last

  // Makes the next createWebView fail with this message.
  std::optional<std::string> failWebView;

 private:
  FakePlatform& platform_;
  std::size_t index_;
  platform::WindowOptions options_;
  platform::WindowCallbacks callbacks_;
  std::unique_ptr<FakeWebView> webView_;
};

class FakePlatform final : public platform::Platform {
 public:
  FakePlatform() = default;
  ~FakePlatform() override;

  bool isMainThread() const override { return mainThread; }
  void postToMain(std::function<void()> task) override { posted.push_back(std::move(task)); }
  // Calls launched, then ready, then runs posted tasks until quit() is
  // called or nothing is left.
  void run(platform::LoopCallbacks callbacks) override;
  void quit() override {
    ++quitCount;
    quitRequested = true;
  }

  Result<std::unique_ptr<platform::Window>> createWindow(const platform::WindowOptions& options,
                                                         platform::WindowCallbacks callbacks,
                                                         const platform::WebViewOptions* webView = nullptr) override;
  void setMenuBar(std::vector<platform::MenuSection> menu) override {
    menuBar = std::move(menu);
    ++setMenuBarCount;
  }
  void showAbout(const platform::AboutInfo& info) override { aboutShown.push_back(info); }
  bool webViewRuntimeAvailable() const override { return runtimeAvailable; }
  platform::InstanceRole claimInstance(const std::string& applicationId, std::function<void()> activate) override {
    claimedId = applicationId;
    activateInstance = std::move(activate);
    return instanceRole;
  }
  Result<void> lockWebsiteData(const std::string& directory) override {
    lockedDirectories.push_back(directory);
    if (lockFailure) return fail(*lockFailure);
    return {};
  }
  platform::TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void cancelTimer(platform::TimerId timer) override;
  void watchNetwork(std::function<void(bool)> changed) override { networkWatchers.push_back(std::move(changed)); }
  void openExternal(const std::string& url) override { openedExternally.push_back(url); }
  std::optional<std::string> userDownloadDirectory() const override { return downloadDirectory; }
  void setApplicationName(const std::string& name) override { applicationName = name; }
  void showNotification(const platform::DesktopNotification& notification) override;
  void withdrawNotification(const std::string& id) override;
  void watchNotifications(std::function<void(const std::string&, const std::string&)> activated) override {
    notificationActivated = std::move(activated);
  }
  void openFile(const std::string& path) override { openedFiles.push_back(path); }
  void showInFolder(const std::string& path) override { shownInFolder.push_back(path); }
  // The user activates the desktop notification `id` (action "" for the
  // notification itself), as the desktop would report it.
  void activateNotification(const std::string& id, const std::string& action = "");

  // Fires the pending timer that is due first (the earliest delay, then
  // the earliest started); false when none is pending.
  bool fireNextTimer();
  // Tells every network watcher that the network changed.
  void networkChanged(bool available);

  // Runs the tasks posted so far (and the ones they post), in order.
  void runPosted();

  // Every window ever created, in creation order.
  struct CreatedWindow {
    platform::WindowOptions options;
    platform::WindowCallbacks callbacks;  // stays usable after the window is gone
    FakeWindow* live = nullptr;           // null once the Window object was destroyed
  };
  std::vector<CreatedWindow> windows;
  // The window created n-th (0-based), or null when destroyed.
  FakeWindow* window(std::size_t n) { return n < windows.size() ? windows[n].live : nullptr; }
  // Every web view currently alive, by label; null when there is none.
  FakeWebView* webView(const std::string& label);

  // Titles of destroyed windows and labels of destroyed web views, in order.
  std::vector<std::string> destroyedWindows;
  std::vector<std::string> destroyedWebViews;
  // One shared log of notable calls ("window-destroyed:<title>",
  // "webview-destroyed:<label>", "quit"), for order checks across objects.
  std::vector<std::string> log;

  std::vector<platform::MenuSection> menuBar;
  int setMenuBarCount = 0;
  std::vector<platform::AboutInfo> aboutShown;
  std::deque<std::function<void()>> posted;
  int quitCount = 0;
  bool quitRequested = false;
  int runCount = 0;
  bool mainThread = true;
  bool runtimeAvailable = true;
  // Makes the next createWindow fail with this message.
  std::optional<std::string> failWindow;

  // Single instance and the website data lock.
  platform::InstanceRole instanceRole = platform::InstanceRole::Primary;
  std::string claimedId;
  std::function<void()> activateInstance;
  std::vector<std::string> lockedDirectories;
  std::optional<std::string> lockFailure;  // makes lockWebsiteData fail

  // Timers not yet fired or cancelled.
  struct Timer {
    platform::TimerId id;
    std::chrono::milliseconds delay;
    std::function<void()> fire;
  };
  std::vector<Timer> timers;
  platform::TimerId nextTimer = 1;
  std::vector<std::function<void(bool)>> networkWatchers;
  std::vector<std::string> openedExternally;
  std::optional<std::string> downloadDirectory;

  // Desktop notifications: every showNotification and withdrawNotification
  // call, and what the desktop shows now (oldest first; a notification that
  // replaced another keeps its place).
  std::string applicationName;
  std::vector<platform::DesktopNotification> notificationsSent;
  std::vector<std::string> notificationsWithdrawn;
  std::vector<platform::DesktopNotification> onDesktop;
  std::function<void(const std::string&, const std::string&)> notificationActivated;
  std::vector<std::string> openedFiles;
  std::vector<std::string> shownInFolder;

 private:
  friend class FakeWindow;
  friend class FakeWebView;
  std::vector<FakeWebView*> liveWebViews_;
};

}  // namespace ph::test
