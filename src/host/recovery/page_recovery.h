// Keeps a web view from stranding its user when its page cannot be shown.
// A main-frame load that fails on the network (name resolution, refused or
// lost connection, time-out, certificate) and a first document answered with
// a server error (5xx), 408 or 429 are replaced by the client's own page
// (host/recovery/unreachable_page.h), which is tried again by itself: after the
// back-off of host/recovery/retry_schedule.h, and at once when the network changes.
// A web process that ends is answered with a reload; one that ends again
// within a minute, or one that stopped answering, gets the client's page,
// retried only by the user.
//
// The page's Retry link is not followed as a link: the engine sometimes
// cancels a same-address navigation that starts in a page loaded in place of
// a failed one and then commits an empty document at that address, which
// would leave the user with a blank window. The retry loads the address anew,
// and a retry that still ends in a web document without any response from
// the network counts as failed.
//
// Main thread only. Owned (shared) by the web view's callbacks; timers and
// network watches hold it weakly.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/recovery/unreachable_page.h"
#include "platform/platform.h"

namespace ph::host {

inline constexpr std::chrono::seconds kRepeatedCrashWindow{60};

class PageRecovery : public std::enable_shared_from_this<PageRecovery> {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `view` finds the live web view (null once it has gone); `startUrl` is the
  // application's address (its origin names the application in the page).
  static std::shared_ptr<PageRecovery> create(platform::Platform& platform, std::function<platform::WebView*()> view,
                                              std::string startUrl, Clock clock = nullptr);

  // WebViewOptions::onLoadFailed: true when the client's page takes over.
  bool loadFailed(const platform::LoadFailure& failure);
  // A main-frame document committed (PageLoadEvent::Kind::Started), with the
  // HTTP status of its response (0: none).
  void documentCommitted(const std::string& url, int httpStatus = 200);
  void webProcessEnded(platform::WebProcessEnd reason);
  // Asked for every navigation: true when it is the Retry link of the
  // client's page, which is carried out as a retry of the failed address
  // (the same load the timer makes) instead of the page's own navigation.
  bool takesNavigation(const platform::NavigationRequest& request);
  void networkChanged(bool available);

  // Whether the client's page is (being) shown, and why.
  bool showingOwnPage() const { return ownPage_ != OwnPage::None; }
  const std::optional<PageProblem>& problem() const { return problem_; }

 private:
  PageRecovery(platform::Platform& platform, std::function<platform::WebView*()> view, std::string startUrl,
               Clock clock);
  void show(PageProblem problem, bool retryByItself);
  // Runs `step` from the loop: the engine's decisions and reports, which ask
  // us, must have returned before a new load starts.
  void afterEngineReturns(std::function<void(PageRecovery&)> step);
  void scheduleRetry();
  void retryNow();
  void cancelTimer();

  enum class OwnPage { None, Loading, Shown };

  platform::Platform& platform_;
  std::function<platform::WebView*()> view_;
  std::string startOrigin_;
  Clock clock_;
  bool documentLoaded_ = false;  // a document of the page's own has committed
  OwnPage ownPage_ = OwnPage::None;
  bool retrying_ = false;  // a retry load is under way
  bool watchingNetwork_ = false;
  std::optional<PageProblem> problem_;
  unsigned attempts_ = 0;
  std::optional<platform::TimerId> timer_;
  std::optional<std::chrono::steady_clock::time_point> lastCrash_;
};

}  // namespace ph::host
