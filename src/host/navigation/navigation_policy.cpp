#include "host/navigation/navigation_policy.h"

#include <algorithm>

#include "web/url.h"

namespace ph::host {

bool allowNavigation(const platform::NavigationRequest& request, std::span<const std::string> ownSchemes) {
  if (request.method == "GET") return true;
  // The parser writes the scheme in lower case, as the schemes are registered.
  auto url = web::parseUrl(request.url);
  if (!url) return false;
  return std::find(ownSchemes.begin(), ownSchemes.end(), url->scheme) == ownSchemes.end();
}

}  // namespace ph::host
