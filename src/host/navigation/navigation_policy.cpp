#include "host/navigation/navigation_policy.h"

#include <algorithm>

#include "web/url/url.h"

namespace ph::host {

bool allowNavigation(const platform::NavigationRequest& request, std::span<const std::string> ownSchemes) {
  if (request.method == "GET") return true;
  // The engine names no method for its custom schemes: a link or a script
  // is a GET, a form may be a POST.
  if (request.method.empty() && !request.formSubmission) return true;
  // The parser writes the scheme in lower case, as the schemes are registered.
  auto url = web::parseUrl(request.url);
  if (!url) return false;
  return std::find(ownSchemes.begin(), ownSchemes.end(), url->scheme) == ownSchemes.end();
}

}  // namespace ph::host
