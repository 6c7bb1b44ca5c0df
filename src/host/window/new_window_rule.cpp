/*
 * Decides where a request for a new window goes, and later what the first navigation of a held
 * window does. It opens nothing itself: the caller carries out the returned route. A press is
 * taken from the shared budget only once a request has passed the other tests, so a refused one
 * leaves the press for something else. firstNavigation() takes none, because route() already did
 * when the window was held.
 */
#include "host/window/new_window_rule.h"

#include <algorithm>

#include "host/navigation/desktop_handoff.h"
#include "host/policy/page_permissions.h"
#include "web/url/url.h"

namespace ph::host {

namespace {

using Source = platform::NewWindowRequest::Source;

bool isBlank(std::string_view url) { return url.empty() || url == "about:blank"; }

bool isWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

std::string defaultReferrer(std::string_view document, std::string_view target) {
  auto from = web::parseUrl(document);
  auto to = web::parseUrl(target);
  if (!from || !to || !isWebScheme(from->scheme)) return {};
  // Must come before the origin test: a step from https to another scheme is also a change of
  // origin, and that branch would send the origin.
  if (from->scheme == "https" && to->scheme != "https") return {};
  if (from->origin() != to->origin()) return from->origin() + "/";
  // Only the same-origin result needs this, since an origin contains no credentials.
  from->username.clear();
  from->password.clear();
  return from->href(/*excludeFragment=*/true);
}

NewWindowRule::NewWindowRule(std::vector<std::string> applicationOrigins, std::shared_ptr<GestureBudget> gestures)
    : origins_(std::move(applicationOrigins)), gestures_(std::move(gestures)) {}

bool NewWindowRule::isApplicationUrl(std::string_view url) const {
  std::string origin = engineOrigin(url);
  // "null" stands for an opaque origin. Such origins never equal one another, so the text must not
  // match even if the list contained it.
  return origin != "null" && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

WindowRoute NewWindowRule::route(const platform::NewWindowRequest& request) {
  using Kind = WindowRoute::Kind;
  if (!request.userGesture) return {};
  // An empty method counts as GET. The comparison is exact, so any other spelling is treated as
  // carrying a body.
  const bool post = !request.method.empty() && request.method != "GET";

  // Decided before parsing, as a window without an address gives the origin tests nothing to
  // judge.
  if (request.source == Source::Script && isBlank(request.url)) {
    if (!gestures_->take(request.userGesture, request.gesture)) return {};
    return {Kind::HeldWindow, {}};
  }
  auto url = web::parseUrl(request.url);
  if (!url) return {};
  if (isApplicationUrl(request.url)) {
    if (!gestures_->take(request.userGesture, request.gesture)) return {};
    // A form's body can only travel in a window the engine makes itself.
    if (request.source == Source::Script || post) return {Kind::EngineWindow, {}};
    return {Kind::OwnWindow, url->href()};
  }
  if (request.source == Source::Script && isWebScheme(url->scheme)) {
    // A popup may go anywhere (sign-in); whether this is one is known once
    // the engine has set the window up.
    if (!gestures_->take(request.userGesture, request.gesture)) return {};
    return {Kind::HeldWindow, {}};
  }
  // Neither the desktop's browser nor its mail program can be handed a body.
  if (post) return {};
  auto address = desktopAddress(url->href());
  // The address is checked first, so one the desktop cannot be given does not use up the press.
  if (!address || !gestures_->take(request.userGesture, request.gesture)) return {};
  return {Kind::Outside, *address};
}

HeldNavigation NewWindowRule::firstNavigation(std::string_view url, bool popup) const {
  using Kind = HeldNavigation::Kind;
  auto parsed = web::parseUrl(url);
  if (!parsed) return {};
  if (isApplicationUrl(url)) return {Kind::Show, {}};
  if (popup && isWebScheme(parsed->scheme) && parsed->host && !parsed->host->empty()) return {Kind::Show, {}};
  if (auto address = desktopAddress(parsed->href())) return {Kind::Outside, *address};
  return {};
}

}  // namespace ph::host
