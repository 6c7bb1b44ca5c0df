/*
 * Decides by origin whether a document belongs to the application, and answers permission requests
 * from that. Addresses are parsed afresh on each call and nothing is kept in between. The local
 * content is recognised by scheme and host before origins are compared, since its own origin() is
 * opaque and would match nothing.
 */
#include "host/policy/page_permissions.h"

#include "web/url/url.h"

namespace ph::host {

namespace {

constexpr std::string_view kLocalContentOrigin = "vantle://localhost";

bool isLocalContent(const web::Url& url) { return url.scheme == "vantle" && url.host && *url.host == "localhost"; }

// Same scheme, host and port; opaque origins ("null") match nothing.
bool sameOrigin(const web::Url& a, const web::Url& b) {
  std::string origin = a.origin();
  return origin != "null" && origin == b.origin();
}

}  // namespace

bool isApplicationDocument(std::string_view documentUrl, std::string_view applicationUrl) {
  auto document = web::parseUrl(documentUrl);
  if (!document) return false;
  // Comes before the application's address is parsed, so the local content counts even when that
  // address is unusable.
  if (isLocalContent(*document)) return true;
  auto application = web::parseUrl(applicationUrl);
  return application && sameOrigin(*document, *application);
}

bool allowPermission(const platform::PermissionRequest& request, std::string_view applicationUrl) {
  using Kind = platform::PermissionRequest::Kind;
  // The kind is tested first: other kinds are refused even to the application's own pages.
  if (request.kind != Kind::UserMedia && request.kind != Kind::Notifications) return false;
  return isApplicationDocument(request.documentUrl, applicationUrl);
}

std::string engineOrigin(std::string_view url) {
  auto parsed = web::parseUrl(url);
  if (!parsed) return "null";
  if (isLocalContent(*parsed)) return std::string(kLocalContentOrigin);
  // The path of a blob: URL is itself an address, its maker's, so it is parsed a second time for
  // the origin.
  if (parsed->scheme == "blob" && parsed->opaquePath) {
    auto inner = web::parseUrl(*parsed->opaquePath);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    if (inner && isLocalContent(*inner)) return std::string(kLocalContentOrigin);
    return "null";
  }
  return parsed->origin();
}

std::vector<std::string> applicationOrigins(std::string_view applicationUrl) {
  std::vector<std::string> origins;
  // The local content's origin is not a WHATWG tuple origin (its scheme is
  // not special) but the engine gives it one: scheme and host.
  if (auto application = web::parseUrl(applicationUrl); application && !isLocalContent(*application)) {
    std::string origin = application->origin();
    if (origin != "null") origins.push_back(std::move(origin));
  }
  // Added whatever the application's address is, so the list is not empty even when that address
  // does not parse.
  origins.emplace_back(kLocalContentOrigin);
  return origins;
}

}  // namespace ph::host
