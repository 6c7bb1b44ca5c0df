#include "host/navigation/new_window_policy.h"

#include "web/url.h"

namespace ph::host {

std::optional<std::string> externalUrlFor(const platform::NewWindowRequest& request) {
  // Without a user gesture a page could send the desktop anywhere at will.
  if (!request.userGesture) return std::nullopt;
  auto url = web::parseUrl(request.url);
  if (!url) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https" && url->scheme != "mailto") return std::nullopt;
  if (url->scheme != "mailto" && (!url->host || url->host->empty())) return std::nullopt;
  return url->href();
}

}  // namespace ph::host
