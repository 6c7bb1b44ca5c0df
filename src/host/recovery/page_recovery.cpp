#include "host/recovery/page_recovery.h"

#include "host/recovery/retry_schedule.h"
#include "web/url/url.h"

namespace ph::host {

namespace {

std::string originOf(const std::string& url) {
  auto parsed = web::parseUrl(url);
  return parsed ? parsed->origin() : std::string();
}

bool isWebUrl(const std::string& url) {
  auto parsed = web::parseUrl(url);
  return parsed && (parsed->protocol() == "https:" || parsed->protocol() == "http:");
}

// Whether an error status says that the application cannot serve now: the
// server's own trouble (5xx), or a request to come back later (408 Request
// Timeout, 429 Too Many Requests). Any other 4xx is the application's answer
// to the user (403 "ask your administrator", 404), shown as it came; 401 and
// 407 are the engine's to ask for credentials.
bool cannotServeNow(int status) { return status >= 500 || status == 408 || status == 429; }

}  // namespace

std::shared_ptr<PageRecovery> PageRecovery::create(platform::Platform& platform,
                                                   std::function<platform::WebView*()> view, std::string startUrl,
                                                   Clock clock) {
  return std::shared_ptr<PageRecovery>(
      new PageRecovery(platform, std::move(view), std::move(startUrl), std::move(clock)));
}

PageRecovery::PageRecovery(platform::Platform& platform, std::function<platform::WebView*()> view, std::string startUrl,
                           Clock clock)
    : platform_(platform),
      view_(std::move(view)),
      startOrigin_(originOf(startUrl)),
      clock_(clock ? std::move(clock) : [] { return std::chrono::steady_clock::now(); }) {}

bool PageRecovery::loadFailed(const platform::LoadFailure& failure) {
  retrying_ = false;
  if (failure.kind == platform::LoadFailure::Kind::HttpStatus) {
    // Once the application has shown a document, its error pages are its
    // own.
    if (documentLoaded_ && ownPage_ == OwnPage::None) return false;
    if (!cannotServeNow(failure.httpStatus)) return false;
  }
  PageProblem problem{false, false, failure, originOf(failure.url) == startOrigin_};
  // Asked from inside the engine's decision or failure report: the page is
  // loaded once that has returned.
  afterEngineReturns([problem](PageRecovery& self) { self.show(problem, true); });
  return true;
}

void PageRecovery::show(PageProblem problem, bool retryByItself) {
  platform::WebView* view = view_();
  if (!view) return;
  std::string url = problem.failure.url;
  view->showPage(unreachablePage(problem, retryByItself), url);
  if (!watchingNetwork_) {
    // Watched from the first trouble on, not at start-up.
    watchingNetwork_ = true;
    std::weak_ptr<PageRecovery> weak = weak_from_this();
    platform_.watchNetwork([weak](bool available) {
      if (auto self = weak.lock()) self->networkChanged(available);
    });
  }
  problem_ = std::move(problem);
  ownPage_ = OwnPage::Loading;
  if (retryByItself) {
    scheduleRetry();
  } else {
    cancelTimer();
  }
}

void PageRecovery::documentCommitted(const std::string& url, int httpStatus) {
  if (ownPage_ == OwnPage::Loading) {
    ownPage_ = OwnPage::Shown;
    return;
  }
  if (retrying_ && problem_ && httpStatus == 0 && isWebUrl(url)) {
    // The engine gave up on the retry and committed an empty document at the
    // address: the client's page again, and the retries go on.
    retrying_ = false;
    afterEngineReturns([problem = *problem_](PageRecovery& self) { self.show(problem, !problem.webProcessCrashed); });
    return;
  }
  // A document of the page's own: whatever was wrong is over.
  retrying_ = false;
  documentLoaded_ = true;
  ownPage_ = OwnPage::None;
  problem_.reset();
  attempts_ = 0;
  cancelTimer();
}

bool PageRecovery::takesNavigation(const platform::NavigationRequest& request) {
  if (ownPage_ != OwnPage::Shown || !problem_ || !request.linkClicked || request.url != problem_->failure.url) {
    return false;
  }
  afterEngineReturns([](PageRecovery& self) { self.retryNow(); });
  return true;
}

void PageRecovery::afterEngineReturns(std::function<void(PageRecovery&)> step) {
  std::weak_ptr<PageRecovery> weak = weak_from_this();
  platform_.postToMain([weak, step = std::move(step)] {
    if (auto self = weak.lock()) step(*self);
  });
}

void PageRecovery::scheduleRetry() {
  cancelTimer();
  std::weak_ptr<PageRecovery> weak = weak_from_this();
  timer_ = platform_.startTimer(retryDelay(attempts_++), [weak] {
    if (auto self = weak.lock()) {
      self->timer_.reset();
      self->retryNow();
    }
  });
}

void PageRecovery::retryNow() {
  if (ownPage_ == OwnPage::None || !problem_ || retrying_) return;
  platform::WebView* view = view_();
  if (!view) return;
  cancelTimer();
  retrying_ = true;
  view->loadUrl(problem_->failure.url);
}

void PageRecovery::cancelTimer() {
  if (timer_) platform_.cancelTimer(*timer_);
  timer_.reset();
}

void PageRecovery::networkChanged(bool available) {
  if (!available || !problem_ || problem_->webProcessCrashed) return;
  retryNow();
}

void PageRecovery::webProcessEnded(platform::WebProcessEnd reason) {
  if (reason == platform::WebProcessEnd::Other) return;  // ended on purpose
  platform::WebView* view = view_();
  if (!view) return;
  auto now = clock_();
  bool repeated = lastCrash_ && now - *lastCrash_ < kRepeatedCrashWindow;
  lastCrash_ = now;
  retrying_ = false;
  // A page that hung would most likely hang again: the user decides.
  const bool hung = reason == platform::WebProcessEnd::Unresponsive;
  if (!repeated && !hung) {
    view->reload();
    return;
  }
  std::string url = problem_ ? problem_->failure.url : view->currentUrl();
  if (url.empty()) url = startOrigin_ + "/";
  platform::LoadFailure failure;
  failure.url = url;
  failure.detail = hung                                             ? "web process stopped responding"
                   : reason == platform::WebProcessEnd::MemoryLimit ? "web process exceeded its memory limit"
                                                                    : "web process crashed";
  show(PageProblem{true, hung, failure, originOf(url) == startOrigin_}, false);
}

}  // namespace ph::host
