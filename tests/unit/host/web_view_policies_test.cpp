// The host's answers to what the engine asks before a page may go on: which
// permissions a page gets, and which navigations may start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/navigation/navigation_policy.h"
#include "host/navigation/user_gestures.h"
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

TEST(NavigationPolicy, NothingTheEngineCannotShowReplacesThePage) {
  const std::vector<std::string> own = {"vantle", "ipc"};
  struct Case {
    std::string url;
    std::string method;
    bool allowed;
    bool form = false;
  };
  const Case cases[] = {
      // The bridge's scheme is never a document, whatever the method.
      {"ipc://localhost/x", "", false},
      {"ipc://localhost/x", "GET", false},
      {"IPC://localhost/x", "POST", false},
      {"ipc://localhost/plugin%3Aapp%7Cversion", "POST", false},
      // The engine names no method for its custom schemes: a form submitted
      // there may carry a body; a link or a script does not.
      {"vantle://localhost/x", "", false, true},
      {"vantle://localhost/", "", true},
      {"vantle://localhost/", "GET", true},
      {"vantle://localhost/", "POST", false},
      {"vantle://localhost/", "PUT", false},
      {"https://hall.varnel.com/form", "", true, true},
      {"https://hall.varnel.com/form", "POST", true},
      {"data:text/html,x", "POST", true},
      {"about:blank", "GET", true},
      {"blob:https://hall.varnel.com/4f1c", "GET", true},
      {"not a url", "POST", false},
      // What the engine cannot show (without a press of the user here).
      {"mailto:a@b.example", "GET", false},
      {"tel:+4930123", "GET", false},
      {"zoommtg://join?id=1", "GET", false},
      {"file:///etc/passwd", "GET", false},
  };
  for (const auto& c : cases) {
    GestureBudget gestures;
    platform::NavigationRequest r{c.url, c.method, false, c.form};
    NavigationDecision d = decideNavigation(r, own, gestures);
    EXPECT_EQ(d.allow, c.allowed) << c.method << " " << c.url << (c.form ? " (form)" : "");
    EXPECT_FALSE(d.outside) << c.url;
  }
}

TEST(NavigationPolicy, MailAndTelephoneAddressesGoToTheDesktopOncePerPressAndThePageStays) {
  const std::vector<std::string> own = {"vantle", "ipc"};
  GestureBudget gestures;
  auto press = [&](std::string url, std::uint64_t gesture, bool user = true, bool form = false) {
    platform::NavigationRequest r{std::move(url), "GET", true, form, user, gesture};
    return decideNavigation(r, own, gestures);
  };
  EXPECT_EQ(press("mailto:team@hall.example?subject=Hi&attach=/etc/passwd", 1),
            (NavigationDecision{false, "mailto:team@hall.example?subject=Hi"}));
  // The same press again, and a press the engine does not vouch for: nothing.
  EXPECT_EQ(press("mailto:x@hall.example", 1), NavigationDecision{});
  EXPECT_EQ(press("tel:+4930123", 2, false), NavigationDecision{});
  EXPECT_EQ(press("tel:+4930123", 3), (NavigationDecision{false, "tel:+4930123"}));
  // A form cannot be handed over; an unknown scheme never is.
  EXPECT_EQ(press("mailto:x@hall.example", 4, true, true), NavigationDecision{});
  EXPECT_EQ(press("steam://run/1", 5), NavigationDecision{});
  EXPECT_EQ(press("mailto:x@hall.example", 5), (NavigationDecision{false, "mailto:x@hall.example"}));
}

}  // namespace
}  // namespace ph::host
