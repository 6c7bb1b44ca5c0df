/*
 * Carries out what NewWindowRule decides and keeps a Record for each window made here. request()
 * gets the route, open() creates and registers the window, and the callbacks set in
 * webViewOptions() then move the record to Shown or have the window closed. Callbacks carry the
 * window's label and look the record up afresh, because it may have gone in the meantime.
 * configure() has to run first; until then requests are refused. Timers and posted tasks reach
 * this object through `self_`, which the destructor clears.
 */
#include "host/window/secondary_windows.h"

#include <algorithm>

#include "host/navigation/desktop_handoff.h"
#include "host/navigation/navigation_keys.h"
#include "host/navigation/navigation_policy.h"
#include "host/policy/page_permissions.h"

namespace ph::host {

namespace {

bool isBlank(std::string_view url) { return url.empty() || url == "about:blank"; }

}  // namespace

// An engine-made window starts as Held or ShowWhenReady and can only move on to Shown; a window
// the host loads itself starts as Shown. No step leads back.
struct SecondaryWindows::Record {
  enum class State {
    Held,           // made by the engine, not shown: decided by what comes next
    ShowWhenReady,  // made by the engine for the application's own address
    Shown,
  };
  std::string label;
  std::string opener;  // the web view whose page asked for it
  std::string group;   // related: the web view whose message handler it shares
  bool related = false;
  State state = State::Held;
  bool popup = false;
  bool navigated = false;       // its first navigation has been decided
  bool documentLoaded = false;  // a document other than the empty one committed
  std::string documentUrl;
  std::optional<platform::TimerId> grace;
};

SecondaryWindows::SecondaryWindows(platform::Platform& platform, WindowRegistry& windows, AppLifecycle& lifecycle,
                                   Limits limits)
    : platform_(platform),
      windows_(windows),
      lifecycle_(lifecycle),
      limits_(limits),
      self_(std::make_shared<SecondaryWindows*>(this)) {}

// Tasks already posted are not withdrawn. They find either a null pointer or an expired weak_ptr
// and do nothing.
SecondaryWindows::~SecondaryWindows() {
  *self_ = nullptr;
  for (const auto& r : records_)
    if (r->grace) platform_.cancelTimer(*r->grace);
}

void SecondaryWindows::configure(SecondaryWindowsConfig config) {
  // The rule is built before the move on the next line, because it reads the application's address
  // from `config`.
  rule_ = std::make_unique<NewWindowRule>(applicationOrigins(config.setup.applicationUrl), gestures_);
  config_ = std::move(config);
}

std::function<platform::NewWindowAnswer(const platform::NewWindowRequest&)> SecondaryWindows::requestHandler(
    std::string openerLabel) {
  return [this, opener = std::move(openerLabel)](const platform::NewWindowRequest& r) { return request(opener, r); };
}

// Records are allocated one by one, so the pointer survives growth of `records_`, but not a
// prune() that drops the record.
SecondaryWindows::Record* SecondaryWindows::find(std::string_view label) {
  for (auto& r : records_)
    if (r->label == label) return r.get();
  return nullptr;
}

const SecondaryWindows::Record* SecondaryWindows::find(std::string_view label) const {
  for (const auto& r : records_)
    if (r->label == label) return r.get();
  return nullptr;
}

// The registry is the authority on whether a window still exists: null here is how the rest of the
// class learns that one has gone.
platform::Window* SecondaryWindows::window(std::string_view label) const {
  const WindowRecord* record = windows_.find(label);
  return record ? record->window.get() : nullptr;
}

void SecondaryWindows::prune() {
  auto gone = [this](const std::unique_ptr<Record>& r) {
    // The predicate also cancels timers, which works because std::remove_if applies it exactly
    // once to each element.
    if (window(r->label)) return false;
    if (r->grace) platform_.cancelTimer(*r->grace);
    return true;
  };
  records_.erase(std::remove_if(records_.begin(), records_.end(), gone), records_.end());
}

// The registry is asked again here, since the record of a closed window stays until the next
// prune().
std::vector<std::string> SecondaryWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& r : records_)
    if (window(r->label)) out.push_back(r->label);
  return out;
}

platform::NewWindowAnswer SecondaryWindows::request(const std::string& openerLabel,
                                                    const platform::NewWindowRequest& request) {
  using Kind = WindowRoute::Kind;
  if (!config_ || !rule_) return {};
  // Without this, closed windows would still count towards the limit. With ten records of which
  // three have lost their window, seven remain and a request passes the limit of 10.
  prune();
  // The engine makes the window the host let it make (a form's): no second
  // decision, and the press was taken then.
  WindowRoute route = request.approved ? WindowRoute{Kind::EngineWindow, {}} : rule_->route(request);
  switch (route.kind) {
    case Kind::Nothing:
      return {};
    case Kind::Outside:
      platform_.openExternal(route.url);
      return {};
    case Kind::EngineWindow:
    case Kind::HeldWindow:
      // Links and forms reach the host before the engine makes a window.
      if (request.source != platform::NewWindowRequest::Source::Script && !request.approved) {
        // The first of two passes: the engine is told to go ahead and no window is made yet. Its
        // following request has `approved` set, which skips the rule and this branch and reaches
        // open(). The limit is tested in both passes, since other windows may have opened in
        // between.
        if (records_.size() >= limits_.maxWindows) return {};
        return {platform::NewWindowAnswer::Kind::EngineOpens, nullptr};
      }
      [[fallthrough]];
    case Kind::OwnWindow:
      if (records_.size() >= limits_.maxWindows) return {};
      return open(openerLabel, route, request);
  }
  return {};
}

platform::NewWindowAnswer SecondaryWindows::open(const std::string& openerLabel, const WindowRoute& route,
                                                 const platform::NewWindowRequest& request) {
  const bool related = route.kind != WindowRoute::Kind::OwnWindow;
  platform::WebView* opener = windows_.findWebView(openerLabel);
  // An engine-made window is tied to its opener's web view, so it cannot be made once that has
  // gone. A window the host loads itself has no such need.
  if (related && !opener) return {};

  // The number goes up even if creation fails below, so labels are not reused and a late callback
  // for a closed window cannot hit a newer one.
  std::string label = "window-" + std::to_string(nextNumber_++);
  platform::WebViewOptions o = webViewOptions(label, related);
  if (related) {
    o.opener = opener;
  } else {
    o.url = route.url;
    // The context menu's request comes with its document's address.
    o.referrer = request.source == platform::NewWindowRequest::Source::ContextMenu
                     ? defaultReferrer(request.referrer, route.url)
                     : request.referrer;
  }
  platform::WindowOptions w;
  w.title = config_->productName;
  w.innerSize = config_->size;
  w.icon = config_->icon;
  // The engine's windows show once it is known what they are.
  w.visible = !related;
  w.keyBindings = navigationKeys([this, label] { return windows_.findWebView(label); });
  auto made = platform_.createWindow(w, lifecycle_.windowCallbacks(label), &o);
  // Nothing has been registered or recorded up to here, so a failure needs no undoing.
  if (!made) return {};
  WindowRecord& entry = windows_.add(label, std::move(made.value()));
  entry.secondary = true;
  // Window and web view share one label, which lets the callbacks use it for either lookup.
  windows_.setWebViewLabel(label, label);

  auto record = std::make_unique<Record>();
  record->label = label;
  record->opener = openerLabel;
  record->related = related;
  if (related) {
    const Record* parent = find(openerLabel);
    // A chain of related windows keeps the group of its first opener. If "main" opens window-1 and
    // that opens window-2, both have group "main"; a window opened from an unrelated window-3 gets
    // group "window-3".
    record->group = parent && parent->related ? parent->group : openerLabel;
    record->state = route.kind == WindowRoute::Kind::EngineWindow ? Record::State::ShowWhenReady : Record::State::Held;
    std::weak_ptr<SecondaryWindows*> weak = self_;
    // Started for ShowWhenReady as well as Held, so a window whose ready signal does not come
    // within the grace period is still shown.
    record->grace = platform_.startTimer(limits_.heldGrace, [weak, label] {
      auto self = weak.lock();
      if (!self || !*self) return;
      Record* r = (*self)->find(label);
      if (!r) return;
      // The timer has fired, so its id is dropped before show() could try to cancel it.
      r->grace.reset();
      if (r->state != Record::State::Shown && (*self)->window(label)) (*self)->show(*r);
    });
  } else {
    record->state = Record::State::Shown;
    record->navigated = true;  // its first load is the host's own
  }
  // Stored before the announcements, so that whoever reacts to them already finds the window in
  // labels().
  records_.push_back(std::move(record));
  lifecycle_.announceWindowCreated(label);
  lifecycle_.announceWebViewCreated(label);
  return {platform::NewWindowAnswer::Kind::Opened, windows_.findWebView(label)};
}

// Starts from the options shared with the other web views and replaces the callbacks that must act
// on this window's record. Each is bound to the label rather than to a pointer, as the window may
// be gone when it runs.
platform::WebViewOptions SecondaryWindows::webViewOptions(const std::string& label, bool related) {
  platform::WebViewOptions o = config_->setup.options(label, [this, label] { return windows_.findWebView(label); });
  (void)related;
  o.alertsWithoutWaiting = true;
  o.onNewWindow = requestHandler(label);
  o.allowNavigation = [this, label](const platform::NavigationRequest& r) { return navigation(label, r); };
  o.onReadyToShow = [this, label](bool popup) { readyToShow(label, popup); };
  o.onTitleChanged = [this, label](const std::string& title) {
    platform::Window* w = window(label);
    if (!w) return;
    const std::string& product = config_->productName;
    w->setTitle(title.empty() ? product : title + " · " + product);
  };
  o.onPageLoad = [this, label](const platform::PageLoadEvent& e) { pageLoaded(label, e); };
  o.onPageClose = [this, label] { closeLater(label); };
  o.onAutomationClose = lifecycle_.closeRequestHandler(label);
  o.onWebProcessEnded = [this, label](platform::WebProcessEnd) { closeLater(label); };
  // A window not shown yet shows no notification.
  o.onNotification = [this, label](const platform::PageNotification&) {
    const Record* r = find(label);
    return r && r->state == Record::State::Shown;
  };
  // A window whose first load turns out to be a download has served.
  o.downloadDestination = [this, label, choose = std::move(o.downloadDestination)](const std::string& suggested) {
    std::optional<std::string> path = choose ? choose(suggested) : std::nullopt;
    if (const Record* r = find(label); r && !r->documentLoaded) closeLater(label);
    return path;
  };
  config_->setup.attachNotifications(o);
  return o;
}

bool SecondaryWindows::navigation(const std::string& label, const platform::NavigationRequest& request) {
  Record* r = find(label);
  if (!r || !rule_) return false;
  // The empty document a window starts with is not a navigation away.
  if (isBlank(request.url)) return true;
  if (!r->navigated) {
    // Set at once, so the decision is made a single time. The grace timer goes with it: from here
    // the window is either shown or closed.
    r->navigated = true;
    if (r->grace) platform_.cancelTimer(*r->grace);
    r->grace.reset();
    HeldNavigation first = rule_->firstNavigation(request.url, r->popup);
    switch (first.kind) {
      case HeldNavigation::Kind::Show:
        // Showing the window does not yet allow the navigation: control leaves the switch and
        // decideNavigation() below still judges the request, as it does each later one.
        if (r->state != Record::State::Shown) show(*r);
        break;
      case HeldNavigation::Kind::Outside:
        platform_.openExternal(first.url);
        closeLater(label);
        return false;
      case HeldNavigation::Kind::Close:
        closeLater(label);
        return false;
    }
  }
  static const std::vector<std::string> kOwnSchemes{"vantle"};
  NavigationDecision decision = decideNavigation(request, kOwnSchemes, *gestures_);
  if (decision.outside) platform_.openExternal(*decision.outside);
  return decision.allow;
}

void SecondaryWindows::readyToShow(const std::string& label, bool popup) {
  Record* r = find(label);
  if (!r) return;
  // Kept because firstNavigation() needs it if the first navigation is still to come. A held
  // window that is not a popup stays hidden here and waits for that navigation or the timer.
  r->popup = popup;
  if (r->state == Record::State::ShowWhenReady || (r->state == Record::State::Held && popup)) show(*r);
}

// The one way an engine-made window becomes Shown. The timer is cancelled here so that each caller
// leaves none running.
void SecondaryWindows::show(Record& record) {
  if (record.grace) platform_.cancelTimer(*record.grace);
  record.grace.reset();
  record.state = Record::State::Shown;
  if (platform::Window* w = window(record.label)) w->present();
}

void SecondaryWindows::pageLoaded(const std::string& label, const platform::PageLoadEvent& load) {
  Record* r = find(label);
  if (!r || load.kind != platform::PageLoadEvent::Kind::Started) return;
  lifecycle_.documentCommitted(label);
  documentCommitted(label);
  // Looked up again because the calls above run other code, after which the earlier pointer may no
  // longer hold.
  r = find(label);
  if (!r) return;
  r->documentUrl = load.url;
  // Stays true from then on, so a later download does not close a window that has shown a
  // document.
  if (!isBlank(load.url)) r->documentLoaded = true;
  if (platform::Window* w = window(label)) w->showOrigin(originNotice(load, config_->setup.applicationUrl, true));
}

void SecondaryWindows::documentCommitted(const std::string& label) {
  for (const auto& r : records_) {
    // closeLater() only posts the work, so `records_` does not change under this loop.
    if (r->opener == label && r->state != Record::State::Shown) closeLater(r->label);
  }
}

// Worked out from the current documents on each call: a window drops out as soon as a document
// from elsewhere commits in it, and one without a committed document has an empty address. Ask
// again for each message instead of keeping the list.
std::vector<std::string> SecondaryWindows::sharedMessageSenders(std::string_view webviewLabel) const {
  std::vector<std::string> senders;
  if (!config_) return senders;
  for (const auto& r : records_) {
    if (!r->related || r->group != webviewLabel || !window(r->label)) continue;
    if (isApplicationDocument(r->documentUrl, config_->setup.applicationUrl)) senders.push_back(r->label);
  }
  return senders;
}

// Posted rather than done at once, because callers are often inside a callback of the very web
// view that would be destroyed. Asking twice for the same window is harmless: the second task
// finds no window and merely prunes.
void SecondaryWindows::closeLater(const std::string& label) {
  std::weak_ptr<SecondaryWindows*> weak = self_;
  platform_.postToMain([weak, label] {
    auto self = weak.lock();
    if (!self || !*self) return;
    if ((*self)->window(label)) (void)(*self)->lifecycle_.destroyWindow(label);
    (*self)->prune();
  });
}

}  // namespace ph::host
