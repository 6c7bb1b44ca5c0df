#include "host/navigation/navigation_policy.h"

#include <algorithm>
#include <array>

#include "host/navigation/desktop_handoff.h"
#include "web/url/url.h"

namespace ph::host {

namespace {

// What the engine shows as a document (javascript: runs in the page).
constexpr std::array<std::string_view, 6> kShownSchemes = {"http", "https", "about", "data", "blob", "javascript"};

bool isShownScheme(std::string_view scheme) {
  return std::find(kShownSchemes.begin(), kShownSchemes.end(), scheme) != kShownSchemes.end();
}

}  // namespace

NavigationDecision decideNavigation(const platform::NavigationRequest& request, std::span<const std::string> ownSchemes,
                                    GestureBudget& gestures) {
  // The parser writes the scheme in lower case, as the schemes are registered.
  auto url = web::parseUrl(request.url);
  if (!url) return {};
  const std::string& scheme = url->scheme;
  if (scheme == kBridgeScheme) return {};
  if (std::find(ownSchemes.begin(), ownSchemes.end(), scheme) != ownSchemes.end()) {
    // The engine names no method for its custom schemes: a link or a script
    // is a GET, a form may be a POST.
    if (request.method == "GET" || (request.method.empty() && !request.formSubmission)) return {true, {}};
    return {};
  }
  if (isShownScheme(scheme)) return {true, {}};
  if (!isHandedToDesktop(scheme) || request.formSubmission) return {};
  auto address = desktopAddress(url->href());
  if (!address || !gestures.take(request.userGesture, request.gesture)) return {};
  return {false, std::move(address)};
}

}  // namespace ph::host
