#include "host/policy/page_permissions.h"

#include "web/url.h"

namespace ph::host {

namespace {

bool isLocalContent(const web::Url& url) { return url.scheme == "vantle" && url.host && *url.host == "localhost"; }

// Same scheme, host and port; opaque origins ("null") match nothing.
bool sameOrigin(const web::Url& a, const web::Url& b) {
  std::string origin = a.origin();
  return origin != "null" && origin == b.origin();
}

}  // namespace

bool allowPermission(const platform::PermissionRequest& request, std::string_view applicationUrl) {
  if (request.kind != platform::PermissionRequest::Kind::UserMedia) return false;
  auto document = web::parseUrl(request.documentUrl);
  if (!document) return false;
  if (isLocalContent(*document)) return true;
  auto application = web::parseUrl(applicationUrl);
  return application && sameOrigin(*document, *application);
}

}  // namespace ph::host
