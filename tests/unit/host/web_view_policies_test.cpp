// The host's answers to what the engine asks before a page may go on: which
// permissions a page gets, and which navigations may start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/navigation/navigation_policy.h"
#include "host/policy/page_permissions.h"

namespace ph::host {
namespace {

using Kind = platform::PermissionRequest::Kind;

TEST(PagePermissions, MediaCaptureOnlyForTheApplicationsOwnPages) {
  struct Case {
    Kind kind;
    std::string document;
    std::string application;
    bool allowed;
  };
  const Case cases[] = {
      {Kind::UserMedia, "https://hall.varnel.com/meeting?id=3", "https://hall.varnel.com/", true},
      {Kind::UserMedia, "https://hall.varnel.com:443/", "https://hall.varnel.com/", true},
      {Kind::UserMedia, "https://HALL.varnel.com/x", "https://hall.varnel.com/", true},
      {Kind::UserMedia, "vantle://localhost/index.html", "https://hall.varnel.com/", true},
      {Kind::UserMedia, "https://127.0.0.1:8443/", "https://127.0.0.1:8443/", true},
      // Other origins, however close.
      {Kind::UserMedia, "https://evil.example/", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "http://hall.varnel.com/", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "https://hall.varnel.com:8443/", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "https://sub.hall.varnel.com/", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "https://127.0.0.2:8443/", "https://127.0.0.1:8443/", false},
      {Kind::UserMedia, "vantle://localhostx/", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "ipc://localhost/", "https://hall.varnel.com/", false},
      // Nothing committed yet, or opaque origins.
      {Kind::UserMedia, "", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "about:blank", "https://hall.varnel.com/", false},
      {Kind::UserMedia, "data:text/html,x", "data:text/html,x", false},
      // Notifications follow the same rule.
      {Kind::Notifications, "https://hall.varnel.com/inbox", "https://hall.varnel.com/", true},
      {Kind::Notifications, "vantle://localhost/", "https://hall.varnel.com/", true},
      {Kind::Notifications, "https://evil.example/", "https://hall.varnel.com/", false},
      {Kind::Notifications, "https://hall.varnel.com:8443/", "https://hall.varnel.com/", false},
      {Kind::Notifications, "about:blank", "https://hall.varnel.com/", false},
      // Every other permission, even for the application.
      {Kind::Other, "https://hall.varnel.com/", "https://hall.varnel.com/", false},
      {Kind::Other, "vantle://localhost/", "https://hall.varnel.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allowPermission({c.kind, c.document}, c.application), c.allowed)
        << c.document << " under " << c.application;
  }
}

TEST(PagePermissions, TheApplicationsOriginsAreWrittenAsTheEngineWritesOrigins) {
  const struct {
    std::string application;
    std::vector<std::string> origins;
  } cases[] = {
      {"https://hall.varnel.com/", {"https://hall.varnel.com", "vantle://localhost"}},
      {"https://hall.varnel.com:443/app/start?x=1", {"https://hall.varnel.com", "vantle://localhost"}},
      {"https://127.0.0.1:8443/", {"https://127.0.0.1:8443", "vantle://localhost"}},
      {"https://HALL.varnel.com/", {"https://hall.varnel.com", "vantle://localhost"}},
      {"vantle://localhost/index.html", {"vantle://localhost"}},
      {"data:text/html,x", {"vantle://localhost"}},
      {"not a url", {"vantle://localhost"}},
  };
  for (const auto& c : cases) EXPECT_EQ(applicationOrigins(c.application), c.origins) << c.application;
}

TEST(NavigationPolicy, NoBodyTravelsToTheWebViewsOwnSchemes) {
  const std::vector<std::string> own = {"vantle", "ipc"};
  struct Case {
    std::string url;
    std::string method;
    bool allowed;
    bool form = false;
  };
  const Case cases[] = {
      // The engine names no method for its custom schemes: a form submitted
      // there may carry a body; a link or a script does not.
      {"ipc://localhost/x", "", false, true},
      {"vantle://localhost/x", "", false, true},
      {"ipc://localhost/x", "", true},
      {"vantle://localhost/", "", true},
      {"https://hall.varnel.com/form", "", true, true},
      {"vantle://localhost/", "GET", true},
      {"ipc://localhost/x", "GET", true},
      {"https://hall.varnel.com/form", "POST", true},
      {"vantle://localhost/", "POST", false},
      {"ipc://localhost/plugin%3Aapp%7Cversion", "POST", false},
      {"IPC://localhost/x", "POST", false},
      {"vantle://localhost/", "PUT", false},
      {"not a url", "POST", false},
      {"data:text/html,x", "POST", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allowNavigation({c.url, c.method, false, c.form}, own), c.allowed)
        << c.method << " " << c.url << (c.form ? " (form)" : "");
  }
}

}  // namespace
}  // namespace ph::host
