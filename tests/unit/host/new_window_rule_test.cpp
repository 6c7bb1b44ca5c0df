// Where new-window requests go, and what is handed to the desktop.
#include "host/window/new_window_rule.h"

#include <gtest/gtest.h>

#include "host/navigation/desktop_handoff.h"

namespace ph::host {
namespace {

using Kind = WindowRoute::Kind;
using Source = platform::NewWindowRequest::Source;

platform::NewWindowRequest request(Source source, std::string url, std::uint64_t gesture, std::string method = "GET",
                                   bool user = true) {
  platform::NewWindowRequest r;
  r.source = source;
  r.url = std::move(url);
  r.method = std::move(method);
  r.userGesture = user;
  r.gesture = gesture;
  return r;
}

NewWindowRule rule() {
  return NewWindowRule({"https://hall.example", "vantle://localhost"}, std::make_shared<GestureBudget>());
}

TEST(NewWindowRule, OneRuleForEveryRequest) {
  struct Case {
    Source source;
    const char* url;
    const char* method;
    WindowRoute expected;
  } cases[] = {
      // The application's own documents open windows of the client: the
      // engine's for a script (which gets the window) or a form (its body).
      {Source::Script, "https://hall.example/doc/1", "GET", {Kind::EngineWindow, ""}},
      {Source::Form, "https://hall.example/export", "POST", {Kind::EngineWindow, ""}},
      {Source::Link, "https://hall.example/doc/1#p2", "GET", {Kind::OwnWindow, "https://hall.example/doc/1#p2"}},
      {Source::ContextMenu, "https://hall.example/a.png", "GET", {Kind::OwnWindow, "https://hall.example/a.png"}},
      {Source::Form, "https://hall.example/search?q=1", "GET", {Kind::OwnWindow, "https://hall.example/search?q=1"}},
      {Source::Script, "blob:https://hall.example/6c1f", "GET", {Kind::EngineWindow, ""}},
      {Source::Link, "vantle://localhost/index.html", "GET", {Kind::OwnWindow, "vantle://localhost/index.html"}},
      // window.open without an address, or to another site: held back.
      {Source::Script, "", "GET", {Kind::HeldWindow, ""}},
      {Source::Script, "about:blank", "GET", {Kind::HeldWindow, ""}},
      {Source::Script, "https://login.example/authorize", "GET", {Kind::HeldWindow, ""}},
      // Elsewhere, for links and menus: the desktop, cleaned.
      {Source::Link, "https://docs.example/guide", "GET", {Kind::Outside, "https://docs.example/guide"}},
      {Source::Link, "https://me:pw@docs.example/", "GET", {Kind::Outside, "https://docs.example/"}},
      {Source::Script, "mailto:a@b.example?attach=~/.ssh/id_rsa", "GET", {Kind::Outside, "mailto:a@b.example"}},
      {Source::ContextMenu, "https://other.example/img.png", "GET", {Kind::Outside, "https://other.example/img.png"}},
      {Source::Form, "https://other.example/search?q=1", "GET", {Kind::Outside, "https://other.example/search?q=1"}},
      // Nothing: a body elsewhere, what has no handler, what does not parse.
      {Source::Form, "https://other.example/post", "POST", {}},
      {Source::Link, "file:///etc/passwd", "GET", {}},
      {Source::Script, "data:text/html,<p>x", "GET", {}},
      {Source::Link, "javascript:alert(1)", "GET", {}},
      {Source::Link, "blob:https://other.example/6c1f", "GET", {}},
      {Source::Link, "https://", "GET", {}},
  };
  for (const auto& c : cases) {
    NewWindowRule r = rule();
    EXPECT_EQ(r.route(request(c.source, c.url, 1, c.method)), c.expected) << c.url;
  }
}

TEST(NewWindowRule, NothingWithoutAPressAndOneThingPerPress) {
  NewWindowRule r = rule();
  EXPECT_EQ(r.route(request(Source::Script, "https://hall.example/doc/1", 1, "GET", false)), WindowRoute{});
  EXPECT_EQ(r.route(request(Source::Script, "https://hall.example/doc/1", 2)).kind, Kind::EngineWindow);
  // The rest of that click handler's calls, whatever they ask for.
  EXPECT_EQ(r.route(request(Source::Script, "https://hall.example/doc/2", 2)), WindowRoute{});
  EXPECT_EQ(r.route(request(Source::Link, "https://docs.example/", 2)), WindowRoute{});
  EXPECT_EQ(r.route(request(Source::Script, "", 2)), WindowRoute{});
  // What opens nothing leaves the press for the next request.
  EXPECT_EQ(r.route(request(Source::Link, "file:///x", 3)), WindowRoute{});
  EXPECT_EQ(r.route(request(Source::Link, "https://docs.example/", 3)).kind, Kind::Outside);
}

TEST(NewWindowRule, AHeldWindowIsDecidedByItsFirstNavigation) {
  using H = HeldNavigation::Kind;
  const struct {
    const char* url;
    bool popup;
    HeldNavigation expected;
  } cases[] = {
      {"https://hall.example/export/1", false, {H::Show, ""}},
      {"https://hall.example/export/1", true, {H::Show, ""}},
      // A popup may go anywhere on the web: sign-in.
      {"https://login.example/authorize?client_id=hall", true, {H::Show, ""}},
      {"https://files.example/export.pdf", false, {H::Outside, "https://files.example/export.pdf"}},
      {"mailto:a@b.example", true, {H::Outside, "mailto:a@b.example"}},
      {"file:///etc/passwd", true, {}},
      {"data:text/html,x", true, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rule().firstNavigation(c.url, c.popup), c.expected) << c.url;
}

TEST(NewWindowRule, TheReferrerOfTheHostsOwnRequestsIsTheEnginesDefault) {
  const struct {
    const char* document;
    const char* target;
    const char* referrer;
  } cases[] = {
      {"https://hall.example/list?a=1#top", "https://hall.example/doc/1", "https://hall.example/list?a=1"},
      {"https://me:pw@hall.example/list", "https://hall.example/doc/1", "https://hall.example/list"},
      {"https://other.example/page?x", "https://hall.example/doc/1", "https://other.example/"},
      {"https://hall.example/list", "http://hall.example/doc/1", ""},
      {"http://hall.example/list", "http://hall.example/doc/1", "http://hall.example/list"},
      {"about:blank", "https://hall.example/doc/1", ""},
      {"vantle://localhost/index.html", "https://hall.example/doc/1", ""},
      {"", "https://hall.example/doc/1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultReferrer(c.document, c.target), c.referrer) << c.document;
}

TEST(DesktopHandoff, WhatLeavesTheClientIsCleanedAndBounded) {
  const struct {
    std::string url;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://docs.example/a?b#c", "https://docs.example/a?b#c"},
      {"https://bank.example@evil.example/", "https://evil.example/"},
      {"http://user:secret@docs.example:8080/x", "http://docs.example:8080/x"},
      {"mailto:a@b.example?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b.example?subject=Hi&body=x"},
      {"mailto:a@b.example?Attachment=a&%61ttach=b&ATTACH=c", "mailto:a@b.example"},
      {"tel:+49-30-123", "tel:+49-30-123"},
      {"sms:+4930123?body=hi", "sms:+4930123?body=hi"},
      {"callto:someone", "callto:someone"},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://files.example/", std::nullopt},
      {"https://", std::nullopt},
      {"https://bad host/", std::nullopt},
      {"mailto:" + std::string(kMaxHandoffBytes, 'a'), std::nullopt},
      {"mailto:" + std::string(kMaxHandoffBytes - 7, 'a'), "mailto:" + std::string(kMaxHandoffBytes - 7, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopAddress(c.url), c.expected) << c.url.substr(0, 80);
}

}  // namespace
}  // namespace ph::host
