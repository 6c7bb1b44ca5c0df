/*
 * Builds small CallAuthority objects from hand-written grant tables and checks whom they let
 * through. A test fills a ResolvedGrants, passes it to make(), and asks resolveAccess or decide
 * about a command, a window label, a web view label and a CallOrigin. The cases fix three rules:
 * an origin must fit a grant's context, a window or a web view label must fit its patterns, and a
 * matching denial outranks the grants. Patterns are compiled at creation, so malformed ones are
 * tested on create itself and not through make().
 */
#include "bridge/authority/call_authority.h"

#include <gtest/gtest.h>

namespace ph::bridge {
namespace {

// A parse failure is reported with the text, then an empty Url is returned so that the remaining
// cases of the caller's loop still run.
web::Url url(const std::string& text) {
  auto u = web::parseUrl(text);
  EXPECT_TRUE(u.ok()) << text;
  return u.ok() ? u.value() : web::Url{};
}

// Only for grants that are expected to be valid. The permission catalogue is left empty, so each
// answer comes from the grant tables and options alone.
std::unique_ptr<CallAuthority> make(ResolvedGrants grants, CallAuthority::Options options = {}) {
  auto a = CallAuthority::create(PermissionCatalogue{}, grants, std::move(options));
  EXPECT_TRUE(a.ok()) << a.error().message;
  return std::move(a).value();
}

CommandGrant grant(GrantContext context, std::vector<std::string> windows, std::vector<std::string> webviews = {},
                   std::optional<uint64_t> scope = std::nullopt) {
  return CommandGrant{std::move(context), std::move(windows), std::move(webviews), scope};
}

TEST(CallAuthority, Classification) {
  auto a = make({});
  struct Case {
    const char* url;
    bool local;
  };
  // Local needs the vantle scheme together with the host localhost; port, path, query and fragment
  // make no difference. Loopback addresses and the http form of the name count as remote.
  const Case cases[] = {
      {"vantle://localhost", true},       {"vantle://localhost/index.html?x#y", true},
      {"vantle://localhost:8080/", true}, {"https://hall.varnel.com", false},
      {"https://localhost", false},       {"vantle://otherhost", false},
      {"vantle://127.0.0.1", false},      {"vantle://[::1]", false},
      {"vantle:localhost", false},        {"ipc://localhost", false},
      {"http://vantle.localhost", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a->classify(url(c.url)).isLocal(), c.local) << c.url;
  }
  // A scheme passed in the options is local whatever its host, unlike vantle, which is tied to
  // localhost.
  auto withScheme = make({}, {{"myapp"}});
  EXPECT_TRUE(withScheme->classify(url("myapp://anything/x")).isLocal());
  EXPECT_TRUE(withScheme->classify(url("https://x")).isRemote());
  EXPECT_EQ(a->classify(url("https://hall.varnel.com")).url, "https://hall.varnel.com/");
}

TEST(CallAuthority, EmptyTablesGrantNothing) {
  auto a = make({});
  EXPECT_EQ(a->resolveAccess("plugin:window|close", "main", "main", CallOrigin::local("vantle://localhost/")),
            std::nullopt);
  auto d = a->decide("x", "main", "main", CallOrigin::remote("https://h/"));
  EXPECT_FALSE(d.grants);
  EXPECT_FALSE(d.hasApplicationManifest);
}

TEST(CallAuthority, ResolveAccess) {
  const std::string cmd = "plugin:event|listen";
  const auto local = CallOrigin::local("vantle://localhost/");
  const auto remote = CallOrigin::remote("https://hall.example/page");
  const auto otherRemote = CallOrigin::remote("https://evil.example/");

  ResolvedGrants g;
  // The local grant takes any window, the remote one only "main", so the checks below can tell
  // which of the two answered.
  g.allowed[cmd] = {grant(GrantContext::local(), {"*"}),
                    grant(GrantContext::remote("https://hall.example/*"), {"main"})};
  auto a = make(g);
  EXPECT_TRUE(a->resolveAccess(cmd, "main", "main", local));
  EXPECT_TRUE(a->resolveAccess(cmd, "any-window", "wv", local));  // "*" covers every window label
  EXPECT_TRUE(a->resolveAccess(cmd, "main", "main", remote));
  EXPECT_FALSE(a->resolveAccess(cmd, "Main", "x", remote));  // letter case counts
  EXPECT_FALSE(a->resolveAccess(cmd, "main", "main", otherRemote));
  EXPECT_FALSE(a->resolveAccess("plugin:event|LISTEN", "main", "main", local));  // keys byte for byte
  // Both patterns cover "main" ("?" stands for the "a"), so the result must list both grants and
  // not stop at the first match.
  auto both =
      make({{{cmd, {grant(GrantContext::local(), {"*"}, {}, 1), grant(GrantContext::local(), {"m?in"}, {}, 2)}}}});
  auto list = both->resolveAccess(cmd, "main", "main", local);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);  // in table order, with their scope ids
  EXPECT_EQ((*list)[0].scopeId, 1u);
  EXPECT_EQ((*list)[1].scopeId, 2u);
}

TEST(CallAuthority, WebviewPatternsOrWindowPatterns) {
  const std::string cmd = "plugin:window|close";
  ResolvedGrants g;
  // One matching side is enough. "win-[!x]" takes win-y but not win-x, and "view-[ab]" takes
  // view-a but not view-c, so the pair win-x and view-c fails on both.
  g.allowed[cmd] = {grant(GrantContext::local(), {"win-[!x]"}, {"view-[ab]"})};
  auto a = make(g);
  const auto local = CallOrigin::local();
  EXPECT_TRUE(a->resolveAccess(cmd, "nothing", "view-a", local));
  EXPECT_TRUE(a->resolveAccess(cmd, "win-y", "nothing", local));
  EXPECT_FALSE(a->resolveAccess(cmd, "win-x", "view-c", local));
  EXPECT_FALSE(a->resolveAccess(cmd, "", "", local));
}

TEST(CallAuthority, Denials) {
  const std::string cmd = "plugin:app|exit";
  const auto local = CallOrigin::local("vantle://localhost/");
  const auto remote = CallOrigin::remote("https://hall.example/");

  ResolvedGrants g;
  g.allowed[cmd] = {grant(GrantContext::local(), {"*"}), grant(GrantContext::remote("https://hall.example/*"), {"*"})};

  // A matching denial wins over a matching grant; labels play no part.
  auto denyLocal = g;
  // The pattern "nomatch" does not cover "main", yet the local call is refused: a denial is
  // matched by its context only.
  denyLocal.denied[cmd] = {grant(GrantContext::local(), {"nomatch"})};
  auto a = make(denyLocal);
  EXPECT_FALSE(a->resolveAccess(cmd, "main", "main", local));
  EXPECT_TRUE(a->resolveAccess(cmd, "main", "main", remote));

  // A remote denial never blocks a local call; a non-matching pattern does not block.
  auto denyRemote = g;
  denyRemote.denied[cmd] = {grant(GrantContext::remote("https://*.example/*"), {})};
  auto b = make(denyRemote);
  EXPECT_TRUE(b->resolveAccess(cmd, "main", "main", local));
  EXPECT_FALSE(b->resolveAccess(cmd, "main", "main", remote));

  auto denyOther = g;
  denyOther.denied[cmd] = {grant(GrantContext::remote("https://other.example/*"), {})};
  auto c = make(denyOther);
  EXPECT_TRUE(c->resolveAccess(cmd, "main", "main", remote));
}

// One bad pattern sits in the allowed table and the other in the denied table, which shows that
// creation compiles both.
TEST(CallAuthority, BadPatternsFailAtCreation) {
  ResolvedGrants badUrl;
  badUrl.allowed["x"] = {grant(GrantContext::remote("https://(["), {"*"})};
  auto a = CallAuthority::create(PermissionCatalogue{}, badUrl);
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.error().message.find("invalid URL pattern"), std::string::npos);

  ResolvedGrants badGlob;
  badGlob.denied["x"] = {grant(GrantContext::local(), {"[abc"})};
  auto b = CallAuthority::create(PermissionCatalogue{}, badGlob);
  ASSERT_FALSE(b.ok());
  EXPECT_NE(b.error().message.find("invalid label pattern"), std::string::npos);
}

}  // namespace
}  // namespace ph::bridge
