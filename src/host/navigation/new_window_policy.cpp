#include "host/navigation/new_window_policy.h"

#include "web/url/url.h"

namespace ph::host {

namespace {

using Kind = NewWindowRoute::Kind;

std::optional<std::string> originOf(const web::Url& url) {
  std::string origin = url.origin();
  if (origin == "null") return std::nullopt;
  return origin;
}

}  // namespace

NewWindowPolicy::NewWindowPolicy(const std::string& windowUrl) {
  if (auto url = web::parseUrl(windowUrl)) windowOrigin_ = originOf(*url);
}

bool NewWindowPolicy::takeGesture(std::uint64_t gesture) {
  if (usedGesture_ && *usedGesture_ == gesture) return false;
  usedGesture_ = gesture;
  return true;
}

NewWindowRoute NewWindowPolicy::route(const platform::NewWindowRequest& request) {
  // Without a user gesture a page could open things at will: popups blocked.
  if (!request.userGesture) return {};
  if (request.url.empty() || request.url == "about:blank") {
    // A window the page fills in later ("Download as", exports): held out
    // of sight; it counts as the gesture's one way out.
    if (request.script && !request.fromHiddenWindow && takeGesture(request.gesture)) return {Kind::HoldHidden, {}};
    return {};
  }
  // Neither the window nor the desktop's browser can be handed a form's body.
  if (!request.method.empty() && request.method != "GET") return {};
  auto url = web::parseUrl(request.url);
  if (!url) return {};
  if (windowOrigin_ && originOf(*url) == windowOrigin_) return {Kind::LoadInWindow, url->href()};

  if (url->scheme != "http" && url->scheme != "https" && url->scheme != "mailto") return {};
  if (url->scheme != "mailto" && (!url->host || url->host->empty())) return {};
  // A hidden window's gesture was taken when it was opened.
  if (!request.fromHiddenWindow && !takeGesture(request.gesture)) return {};
  return {Kind::OpenOutside, url->href()};
}

}  // namespace ph::host
