#include "support/fake_platform.h"

#include <algorithm>

namespace ph::test {

FakeWebView::FakeWebView(FakePlatform& platform, platform::WebViewOptions options)
    : url(options.url), platform_(platform), options_(std::move(options)) {
  platform_.liveWebViews_.push_back(this);
}

FakeWebView::~FakeWebView() {
  auto& live = platform_.liveWebViews_;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  platform_.destroyedWebViews.push_back(options_.label);
  platform_.log.push_back("webview-destroyed:" + options_.label);
}

FakeWindow::FakeWindow(FakePlatform& platform, std::size_t index, platform::WindowOptions options,
                       platform::WindowCallbacks callbacks)
    : focused(options.focus && options.visible),
      maximized(options.maximized),
      fullscreen(options.fullscreen),
      platform_(platform),
      index_(index),
      options_(std::move(options)),
      callbacks_(std::move(callbacks)) {}

FakeWindow::~FakeWindow() {
  webView_.reset();
  if (index_ < platform_.windows.size()) platform_.windows[index_].live = nullptr;
  platform_.destroyedWindows.push_back(options_.title);
  platform_.log.push_back("window-destroyed:" + options_.title);
}

Result<platform::WebView*> FakeWindow::createWebView(const platform::WebViewOptions& options) {
  if (failWebView) {
    std::string message = *failWebView;
    failWebView.reset();
    return fail(message);
  }
  if (webView_) return fail("the window already has a web view");
  webView_ = std::make_unique<FakeWebView>(platform_, options);
  return static_cast<platform::WebView*>(webView_.get());
}

FakePlatform::~FakePlatform() = default;

void FakePlatform::run(platform::LoopCallbacks callbacks) {
  ++runCount;
  quitRequested = false;
  if (callbacks.launched) callbacks.launched();
  if (!quitRequested && callbacks.ready) callbacks.ready();
  while (!quitRequested && !posted.empty()) {
    auto task = std::move(posted.front());
    posted.pop_front();
    task();
  }
}

void FakePlatform::runPosted() {
  while (!posted.empty()) {
    auto task = std::move(posted.front());
    posted.pop_front();
    task();
  }
}

Result<std::unique_ptr<platform::Window>> FakePlatform::createWindow(const platform::WindowOptions& options,
                                                                     platform::WindowCallbacks callbacks,
                                                                     const platform::WebViewOptions* webView) {
  if (failWindow) {
    std::string message = *failWindow;
    failWindow.reset();
    return fail(message);
  }
  std::size_t index = windows.size();
  windows.push_back(CreatedWindow{options, callbacks, nullptr});
  auto window = std::make_unique<FakeWindow>(*this, index, options, std::move(callbacks));
  windows[index].live = window.get();
  if (webView) {
    if (auto view = window->createWebView(*webView); !view) return view.error();
  }
  return std::unique_ptr<platform::Window>(std::move(window));
}

platform::TimerId FakePlatform::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  platform::TimerId id = nextTimer++;
  timers.push_back({id, delay, std::move(fire)});
  return id;
}

void FakePlatform::cancelTimer(platform::TimerId timer) {
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == timer; }),
               timers.end());
}

bool FakePlatform::fireNextTimer() {
  if (timers.empty()) return false;
  auto next = std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) {
    return a.delay != b.delay ? a.delay < b.delay : a.id < b.id;
  });
  auto fire = std::move(next->fire);
  timers.erase(next);
  fire();
  return true;
}

void FakePlatform::networkChanged(bool available) {
  auto watchers = networkWatchers;
  for (auto& w : watchers) w(available);
}

void FakePlatform::showNotification(const platform::DesktopNotification& notification) {
  notificationsSent.push_back(notification);
  for (auto& shown : onDesktop) {
    if (shown.id == notification.id) {
      shown = notification;
      return;
    }
  }
  onDesktop.push_back(notification);
}

void FakePlatform::withdrawNotification(const std::string& id) {
  notificationsWithdrawn.push_back(id);
  std::erase_if(onDesktop, [&](const platform::DesktopNotification& n) { return n.id == id; });
}

void FakePlatform::activateNotification(const std::string& id, const std::string& action) {
  if (notificationActivated) notificationActivated(id, action);
}

FakeWebView* FakePlatform::webView(const std::string& label) {
  for (FakeWebView* view : liveWebViews_)
    if (view->label() == label) return view;
  return nullptr;
}

}  // namespace ph::test
