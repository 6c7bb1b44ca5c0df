#include "host/navigation/new_window_policy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ph::host {
namespace {

using Kind = NewWindowRoute::Kind;

platform::NewWindowRequest request(std::string url, bool gesture, std::uint64_t input = 1) {
  platform::NewWindowRequest r;
  r.url = std::move(url);
  r.userGesture = gesture;
  r.gesture = input;
  return r;
}

TEST(NewWindowPolicy, OneRuleForEveryNewWindowRequest) {
  const struct {
    const char* url;
    bool gesture;
    NewWindowRoute route;
  } cases[] = {
      // The window's own origin loads in the window.
      {"https://hall.example/doc/7?x=1#top", true, {Kind::LoadInWindow, "https://hall.example/doc/7?x=1#top"}},
      {"HTTPS://HALL.EXAMPLE:443/a", true, {Kind::LoadInWindow, "https://hall.example/a"}},
      // Elsewhere: the desktop's handler for web and mail addresses.
      {"https://docs.example/guide?x=1#top", true, {Kind::OpenOutside, "https://docs.example/guide?x=1#top"}},
      {"HTTP://Docs.Example", true, {Kind::OpenOutside, "http://docs.example/"}},
      {"https://hall.example:8443/", true, {Kind::OpenOutside, "https://hall.example:8443/"}},  // another port
      {"http://hall.example/", true, {Kind::OpenOutside, "http://hall.example/"}},              // another scheme
      {"mailto:help@varnel.example?subject=hi", true, {Kind::OpenOutside, "mailto:help@varnel.example?subject=hi"}},
      // Without a click or key press nothing opens, not even in the window.
      {"https://docs.example/", false, {}},
      {"https://hall.example/doc/7", false, {}},
      {"mailto:help@varnel.example", false, {}},
      // Every other scheme opens nothing.
      {"file:///etc/passwd", true, {}},
      {"javascript:alert(1)", true, {}},
      {"vantle://localhost/index.html", true, {}},
      {"ipc://localhost/x", true, {}},
      {"ftp://files.example/", true, {}},
      {"data:text/html,hi", true, {}},
      {"https://", true, {}},
      // A link to nothing opens nothing (only window.open gets a window).
      {"about:blank", true, {}},
      {"", true, {}},
  };
  std::uint64_t input = 0;
  for (const auto& c : cases) {
    NewWindowPolicy policy("https://hall.example/");
    EXPECT_EQ(policy.route(request(c.url, c.gesture, ++input)), c.route) << c.url << " gesture " << c.gesture;
  }
}

TEST(NewWindowPolicy, OneGestureOpensOneThingOutside) {
  NewWindowPolicy policy("https://hall.example/");
  // A click handler that opens many: the first goes out, the rest not.
  EXPECT_EQ(policy.route(request("https://a.example/", true, 7)).kind, Kind::OpenOutside);
  EXPECT_EQ(policy.route(request("mailto:x@a.example", true, 7)).kind, Kind::Nothing);
  EXPECT_EQ(policy.route(request("https://b.example/", true, 7)).kind, Kind::Nothing);
  // Loads in the window do not leave the client.
  EXPECT_EQ(policy.route(request("https://hall.example/x", true, 7)).kind, Kind::LoadInWindow);
  // The next click may open one again.
  EXPECT_EQ(policy.route(request("https://b.example/", true, 8)).kind, Kind::OpenOutside);
}

TEST(NewWindowPolicy, WindowOpenWithoutAnAddressGetsAHiddenWindowRoutedLater) {
  NewWindowPolicy policy("https://hall.example/");
  auto open = request("", true, 3);
  open.script = true;
  EXPECT_EQ(policy.route(open).kind, Kind::HoldHidden);
  // The hidden window was the gesture's one way out: nothing else leaves on it.
  EXPECT_EQ(policy.route(request("https://other.example/", true, 3)).kind, Kind::Nothing);
  auto blank = open;
  blank.url = "about:blank";
  EXPECT_EQ(policy.route(blank).kind, Kind::Nothing);
  // Its navigation, whenever it comes, is routed by the rules.
  auto later = request("https://files.example/export.pdf", false, 3);
  later.userGesture = true;
  later.fromHiddenWindow = true;
  EXPECT_EQ(policy.route(later), (NewWindowRoute{Kind::OpenOutside, "https://files.example/export.pdf"}));
  later.url = "https://hall.example/export/1";
  EXPECT_EQ(policy.route(later), (NewWindowRoute{Kind::LoadInWindow, "https://hall.example/export/1"}));
  later.url = "file:///etc/passwd";
  EXPECT_EQ(policy.route(later).kind, Kind::Nothing);
  // Without a gesture, no hidden window.
  open.userGesture = false;
  open.gesture = 4;
  EXPECT_EQ(policy.route(open).kind, Kind::Nothing);
}

TEST(NewWindowPolicy, AFormThatPostsIntoANewWindowOpensNothing) {
  NewWindowPolicy policy("https://hall.example/");
  for (const char* url : {"https://hall.example/save", "https://other.example/save"}) {
    auto post = request(url, true, 9);
    post.method = "POST";
    EXPECT_EQ(policy.route(post).kind, Kind::Nothing) << url;
    post.method = "GET";
    EXPECT_NE(policy.route(post).kind, Kind::Nothing) << url;
  }
}

}  // namespace
}  // namespace ph::host
