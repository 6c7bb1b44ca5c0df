#include "web/url_pattern/url_pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "web/url_pattern/url_pattern_internal.h"

namespace ph::web {
namespace {

using namespace url_pattern_detail;

// ---- Matching tables ----------------------------------------------------------

struct MatchCase {
  const char* pattern;
  const char* url;
  bool expected;
};

class UrlPatternMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatch, TestsWholeUrl) {
  const MatchCase& c = GetParam();
  auto pattern = UrlPattern::parse(c.pattern);
  ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
  EXPECT_EQ(pattern->test(std::string_view(c.url)), c.expected) << c.pattern << " vs " << c.url;
  EXPECT_EQ(pattern->exec(std::string_view(c.url)).has_value(), c.expected) << c.pattern << " vs " << c.url;
}

const MatchCase kCapabilityPatterns[] = {
    {"https://*.example.com/*", "https://app.example.com/", true},
    {"https://*.example.com/*", "https://a.b.example.com/x/y?q=1#h", true},
    {"https://*.example.com/*", "https://example.com/", false},
    {"https://*.example.com/*", "https://app.example.com.evil.com/", false},
    {"https://*.example.com/*", "https://evil.com/.example.com/", false},
    {"https://*.example.com/*", "http://app.example.com/", false},
    {"https://*.example.com/*", "https://app.example.com:8443/", false},
    {"https://*.example.com/*", "https://user:pw@app.example.com/", true},
    {"https://app.example.com/:path*", "https://app.example.com/a", true},
    {"https://app.example.com/:path*", "https://app.example.com/a/b/c", true},
    {"https://app.example.com/:path*", "https://app.example.com/", false},
    {"https://app.example.com/:path*", "https://app.example.com/a?x=1#f", true},
    {"https://app.example.com/:path*", "https://other.example.com/a", false},
    {"http://localhost:*", "http://localhost:3000/", true},
    {"http://localhost:*", "http://localhost/any/path", true},
    {"http://localhost:*", "http://localhost.evil.com:3000/", false},
    {"http://localhost:*", "https://localhost:3000/", false},
    {"http://localhost:*", "http://127.0.0.1:3000/", false},
    {"http://localhost:*", "not a url", false},
};
INSTANTIATE_TEST_SUITE_P(Capabilities, UrlPatternMatch, ::testing::ValuesIn(kCapabilityPatterns));

const MatchCase kComponents[] = {
    // protocol
    {"https://example.com/", "https://example.com/", true},
    {"https://example.com/", "http://example.com/", false},
    {"http{s}?://example.com/", "http://example.com/", true},
    {"http{s}?://example.com/", "https://example.com/", true},
    {"http{s}?://example.com/", "ftp://example.com/", false},
    {"*://example.com/", "wss://example.com/", true},
    {"(https|wss)://example.com/", "wss://example.com/", true},
    {"(https|wss)://example.com/", "ws://example.com/", false},
    {"HTTPS://example.com/", "https://example.com/", true},
    // username and password
    {"https://user\\:pass@example.com/", "https://user:pass@example.com/", true},
    {"https://user\\:pass@example.com/", "https://user:other@example.com/", false},
    {"https://user\\:pass@example.com/", "https://example.com/", false},
    // ":pass" is a group of the username here
    {"https://user:pass@example.com/", "https://userX@example.com/", true},
    {"https://user:pass@example.com/", "https://user:pass@example.com/", false},
    {"https://:name@example.com/", "https://anyone@example.com/", true},
    {"https://:name@example.com/", "https://example.com/", false},
    {"https://example.com/", "https://u:p@example.com/", true},
    // hostname
    {"https://:sub.example.com/", "https://a.example.com/", true},
    {"https://:sub.example.com/", "https://a.b.example.com/", false},
    {"https://EXAMPLE.com/", "https://example.com/", true},
    {"https://xn--caf-dma.com/", "https://café.com/", true},
    {"https://café.com/", "https://xn--caf-dma.com/", true},
    {"https://{www.}?example.com/", "https://example.com/", true},
    {"https://{www.}?example.com/", "https://www.example.com/", true},
    {"https://{www.}?example.com/", "https://wwwexample.com/", false},
    {"http://[\\:\\:1]/", "http://[::1]/", true},
    {"http://[\\:\\:1]/", "http://[::2]/", false},
    {"http://[\\:\\:1]:8080/", "http://[::1]:8080/", true},
    {"http://127.0.0.1:*/", "http://127.0.0.1:9/", true},
    // port
    {"http://localhost:8080/*", "http://localhost:8080/a", true},
    {"http://localhost:8080/*", "http://localhost:8081/", false},
    {"http://localhost:8080/*", "http://localhost/", false},
    {"https://example.com:443/", "https://example.com/", true},
    {"https://example.com/", "https://example.com:8443/", false},
    {"http://localhost:(\\d+)/", "http://localhost:8080/", true},
    {"http://localhost:(\\d+)/", "http://localhost/", false},
    {"http://localhost:80{80}?/", "http://localhost:8080/", true},
    // pathname
    {"https://example.com/foo/:bar", "https://example.com/foo/baz", true},
    {"https://example.com/foo/:bar", "https://example.com/foo/baz/qux", false},
    {"https://example.com/foo/:bar", "https://example.com/foo/", false},
    {"https://example.com/foo/:bar?", "https://example.com/foo", true},
    {"https://example.com/foo/:bar?", "https://example.com/foo/x", true},
    {"https://example.com/foo/:bar?", "https://example.com/foo/", false},
    {"https://example.com/foo/:bar+", "https://example.com/foo/a/b", true},
    {"https://example.com/foo/:bar+", "https://example.com/foo", false},
    {"https://example.com/foo/*", "https://example.com/foo/", true},
    {"https://example.com/foo/*", "https://example.com/foo/any/thing", true},
    {"https://example.com/foo/*", "https://example.com/foo", false},
    {"https://example.com/foo/*", "https://example.com/foobar", false},
    {"https://example.com/foo/(\\d+)", "https://example.com/foo/123", true},
    {"https://example.com/foo/(\\d+)", "https://example.com/foo/12a", false},
    {"https://example.com/:id(\\d+)", "https://example.com/42", true},
    {"https://example.com/:id(\\d+)", "https://example.com/x42", false},
    {"https://example.com/foo{/bar}?", "https://example.com/foo", true},
    {"https://example.com/foo{/bar}?", "https://example.com/foo/bar", true},
    {"https://example.com/foo{/bar}?", "https://example.com/foo/baz", false},
    {"https://example.com/foo{/bar}*", "https://example.com/foo/bar/bar", true},
    {"https://example.com/foo{-:x}+", "https://example.com/foo-a-b", true},
    {"https://example.com/a\\:b", "https://example.com/a:b", true},
    {"https://example.com/a\\*", "https://example.com/a*", true},
    {"https://example.com/a\\*", "https://example.com/ab", false},
    {"https://example.com/café", "https://example.com/caf%C3%A9", true},
    {"https://example.com/café", "https://example.com/café", true},
    {"https://example.com/foo/../bar", "https://example.com/bar", true},
    {"https://example.com/(foo(?!bar).*)", "https://example.com/foobaz", true},
    {"https://example.com/(foo(?!bar).*)", "https://example.com/foobar", false},
    {"https://example.com/FOO", "https://example.com/foo", false},
    {"https://example.com", "https://example.com/any/path", true},
    // search and hash
    {"https://example.com/?q=:v", "https://example.com/?q=1", true},
    {"https://example.com/?q=:v", "https://example.com/?r=1", false},
    {"https://example.com/", "https://example.com/?x=1", true},
    {"https://example.com/?", "https://example.com/?x", false},
    {"https://example.com/?", "https://example.com/", true},
    {"https://example.com/#top", "https://example.com/#top", true},
    {"https://example.com/#top", "https://example.com/#other", false},
    {"https://example.com/#top", "https://example.com/?x#top", false},
    {"https://example.com/*#*", "https://example.com/a?b#c", false},  // search became ""
    {"https://example.com/*\\?*#*", "https://example.com/a?b#c", true},
    {"https://example.com/*?*#*", "https://example.com/a?b#c", false},  // "*?" is an optional wildcard
    {"https://example.com?q", "https://example.com/?q", true},
    // non-special schemes and opaque paths
    // ":text" would be a group name: the colon after an opaque scheme is escaped.
    {"data\\:text/plain,*", "data:text/plain,hello", true},
    {"data\\:text/plain,*", "data:text/html,hello", false},
    {"data\\:text/plain,*", "https://e.com/text/plain,x", false},
    {"foo://host/path", "foo://host/path", true},
    {"git\\+ssh://Host.com/repo", "git+ssh://Host.com/repo", true},  // opaque hosts keep their case
    {"git\\+ssh://Host.com/repo", "git+ssh://host.com/repo", false},
    {"mailto\\:*", "mailto:a@b.c", true},
    {"mailto\\:*", "https://e.com/", false},
    {"vantle://localhost/*", "vantle://localhost/index.html", true},
    {"vantle://localhost/*", "vantle://other/index.html", false},
};
INSTANTIATE_TEST_SUITE_P(Components, UrlPatternMatch, ::testing::ValuesIn(kComponents));

// ---- Errors ---------------------------------------------------------------------

class UrlPatternInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(UrlPatternInvalid, GivesAnError) {
  auto pattern = UrlPattern::parse(GetParam());
  ASSERT_FALSE(pattern.ok()) << GetParam();
  EXPECT_EQ(pattern.error().message.rfind("invalid URL pattern: ", 0), 0u) << pattern.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, UrlPatternInvalid,
    ::testing::Values("", "/relative/*", "example.com", "https://example.com/:", "https://example.com/(",
                      "https://example.com/(?x)", "https://example.com/(a(b))", "https://example.com/()",
                      "https://example.com/:a/:a", "https://example.com/([a-)", "https://example.com/(a{)",
                      "https://example.com/(a**)", "https://example.com/(a{2,1})", "https://example.com/{foo",
                      "https://example.com/foo}", "https://exa mple.com/", "https://example.com:99999/",
                      "https://example.com:-1/", "https://example.com/(\\p{NotAProperty})", "https://example.com/(\\q)",
                      "https://example.com/([[a]--)", "https://example.com/(\\2)", "https://example.com/\\",
                      "ht tp://example.com/", "git+ssh://h.com/", "https://example.com/(é)", "https://[\\:\\:g]/"));

TEST(UrlPattern, ErrorMessagesNameTheProblem) {
  EXPECT_EQ(UrlPattern::parse("/x").error().message, "invalid URL pattern: a relative pattern needs a base URL");
  EXPECT_EQ(UrlPattern::parse("https://e.com/:a/:a").error().message,
            "invalid URL pattern: duplicate group name \"a\"");
  EXPECT_EQ(UrlPattern::parse("https://e.com/{x").error().message, "invalid URL pattern: unexpected end of pattern");
  EXPECT_EQ(UrlPattern::parse("https://e.com:70000/").error().message, "invalid URL pattern: port out of range");
}

// ---- Groups (exec) ----------------------------------------------------------------

TEST(UrlPattern, ExecReturnsNamedAndNumberedGroups) {
  auto pattern = UrlPattern::parse("https://:sub.example.com/:path*");
  ASSERT_TRUE(pattern.ok());
  auto result = pattern->exec(std::string_view("https://app.example.com/a/b?q#h"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->hostname.input, "app.example.com");
  ASSERT_NE(result->hostname.group("sub"), nullptr);
  EXPECT_EQ(*result->hostname.group("sub"), "app");
  EXPECT_EQ(*result->pathname.group("path"), "a/b");
  EXPECT_EQ(result->protocol.input, "https");
  EXPECT_EQ(result->search.input, "q");
  EXPECT_EQ(result->hash.input, "h");
  EXPECT_EQ(*result->search.group("0"), "q");  // the default "*" of search
  EXPECT_EQ(result->pathname.group("missing"), nullptr);

  auto numbered = UrlPattern::parse("https://e.com/*/(\\d+)/:x?");
  ASSERT_TRUE(numbered.ok());
  auto r = numbered->exec(std::string_view("https://e.com/a/b/12"));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->pathname.groups.size(), 3u);
  EXPECT_EQ(r->pathname.groups[0].first, "0");
  EXPECT_EQ(*r->pathname.groups[0].second, "a/b");
  EXPECT_EQ(r->pathname.groups[1].first, "1");
  EXPECT_EQ(*r->pathname.groups[1].second, "12");
  EXPECT_EQ(r->pathname.groups[2].first, "x");
  EXPECT_FALSE(r->pathname.groups[2].second.has_value());
}

// ---- Pattern strings --------------------------------------------------------------

TEST(UrlPattern, ComponentDefaultsAndPatternStrings) {
  auto p = UrlPattern::parse("https://example.com/foo/:bar");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->protocol(), "https");
  EXPECT_EQ(p->username(), "*");
  EXPECT_EQ(p->password(), "*");
  EXPECT_EQ(p->hostname(), "example.com");
  EXPECT_EQ(p->port(), "");
  EXPECT_EQ(p->pathname(), "/foo/:bar");
  EXPECT_EQ(p->search(), "*");
  EXPECT_EQ(p->hash(), "*");
  EXPECT_FALSE(p->hasRegExpGroups());

  struct {
    const char* pattern;
    const char* pathname;
  } const cases[] = {
      {"https://e.com/:id(\\d+)", "/:id(\\d+)"},
      {"https://e.com/foo{/bar}?", "/foo{/bar}?"},
      {"https://e.com/*", "/*"},
      {"https://e.com/(foo)", "/(foo)"},
      {"https://e.com/:name([^\\/]+?)", "/:name"},
      {"https://e.com/{:a}b", "/{:a}b"},
      {"https://e.com/:a\\b", "{/:a}b"},
      {"https://e.com/a\\:b", "/a\\:b"},
      {"https://e.com/:a(.*)", "/:a(.*)"},
  };
  for (const auto& c : cases) {
    auto parsed = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(parsed.ok()) << c.pattern << ": " << parsed.error().message;
    EXPECT_EQ(parsed->pathname(), c.pathname) << c.pattern;
  }
  EXPECT_TRUE(UrlPattern::parse("https://e.com/(\\d+)")->hasRegExpGroups());
  EXPECT_EQ(UrlPattern::parse("https://*.example.com/*")->hostname(), "*.example.com");
  EXPECT_EQ(UrlPattern::parse("https://EXAMPLE.com/")->hostname(), "example.com");
  EXPECT_EQ(UrlPattern::parse("https://example.com:443/")->port(), "");
  EXPECT_EQ(UrlPattern::parse("https://example.com:8x/")->port(), "8");  // as the URL parser reads it
  auto opaque = UrlPattern::parse("data\\:text/plain,*");
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->pathname(), "text/plain,*");
  EXPECT_FALSE(UrlPattern::parse("data:text/plain,*").ok());  // ":text" is a group, so no protocol
}

// ---- Base URLs, dictionaries, options, Url inputs ---------------------------------

TEST(UrlPattern, RelativePatternWithBaseUrl) {
  auto p = UrlPattern::parse("/foo/*", "https://example.com/ignored/path?q#h");
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_TRUE(p->test(std::string_view("https://example.com/foo/x")));
  EXPECT_TRUE(p->test(std::string_view("https://example.com/foo/x?any#thing")));
  EXPECT_FALSE(p->test(std::string_view("http://example.com/foo/x")));
  EXPECT_FALSE(p->test(std::string_view("https://example.com/bar")));
  EXPECT_FALSE(p->test(std::string_view("https://example.com:444/foo/x")));
  // Matching a relative input against a base.
  EXPECT_TRUE(p->test(std::string_view("foo/y"), std::string_view("https://example.com/")));
  EXPECT_FALSE(p->test(std::string_view("foo/y"), std::string_view("not a base")));

  auto relative = UrlPattern::parse("baz", "https://example.com/foo/bar");
  ASSERT_TRUE(relative.ok());
  EXPECT_EQ(relative->pathname(), "/foo/baz");
  EXPECT_FALSE(UrlPattern::parse("/x", "not a url").ok());
}

TEST(UrlPattern, FromInitDefaultsEveryUnsetComponentToWildcard) {
  UrlPatternInit init;
  init.pathname = "/foo/*";
  auto p = UrlPattern::fromInit(init);
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->test(std::string_view("http://any.host:81/foo/x?y#z")));
  EXPECT_TRUE(p->test(std::string_view("file:///foo/x")));
  EXPECT_FALSE(p->test(std::string_view("http://any.host/bar")));

  UrlPatternInit hostOnly;
  hostOnly.protocol = "https:";
  hostOnly.hostname = "*.example.com";
  auto h = UrlPattern::fromInit(hostOnly);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h->protocol(), "https");
  EXPECT_TRUE(h->test(std::string_view("https://a.example.com:9999/x")));  // port stays "*"

  UrlPatternInit relative;
  relative.pathname = "./foo/bar";
  relative.baseUrl = "https://example.com";
  auto r = UrlPattern::fromInit(relative);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->protocol(), "https");
  EXPECT_EQ(r->hostname(), "example.com");
  EXPECT_EQ(r->pathname(), "/foo/bar");
  EXPECT_EQ(r->search(), "*");

  UrlPatternInit defaultPort;
  defaultPort.protocol = "http";
  defaultPort.port = "80";
  EXPECT_EQ(UrlPattern::fromInit(defaultPort)->port(), "");

  UrlPatternInit unicodeName;
  unicodeName.pathname = "/:café";
  auto u = UrlPattern::fromInit(unicodeName);
  ASSERT_TRUE(u.ok());
  auto match = u->exec(std::string_view("https://x/foo"));
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(*match->pathname.group("café"), "foo");

  UrlPatternInit bad;
  bad.port = "http";
  ASSERT_FALSE(UrlPattern::fromInit(bad).ok());
}

TEST(UrlPattern, MatchesDictionaryInputs) {
  auto p = UrlPattern::parse("https://example.com/books/:id");
  ASSERT_TRUE(p.ok());
  UrlPatternInit input;
  input.protocol = "https";
  input.hostname = "EXAMPLE.com";
  input.pathname = "/books/7";
  auto r = p->exec(input);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r->pathname.group("id"), "7");
  EXPECT_EQ(r->hostname.input, "example.com");

  UrlPatternInit relative;
  relative.pathname = "7";
  relative.baseUrl = "https://example.com/books/";
  EXPECT_TRUE(p->test(relative));

  UrlPatternInit badPort = input;
  badPort.port = "not a port";
  EXPECT_FALSE(p->test(badPort));
  // A port is read as the URL parser reads it: digits up to the first other
  // code point, tabs and newlines removed; 443 is https's default.
  for (const char* port : {"443/x", "4\t43", "443 "}) {
    UrlPatternInit withPort = input;
    withPort.port = port;
    EXPECT_TRUE(p->test(withPort)) << port;
  }
  UrlPatternInit spacedPattern;
  spacedPattern.port = "80 ";
  EXPECT_EQ(UrlPattern::fromInit(spacedPattern)->port(), "80");
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHash) {
  auto p = UrlPattern::parse("https://example.com/FOO/:x/?Q=1#Top", std::nullopt, UrlPatternOptions{true});
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->test(std::string_view("https://example.com/foo/bar/?q=1#top")));
  EXPECT_FALSE(p->test(std::string_view("https://example.com/fob/bar/?q=1#top")));
  auto strict = UrlPattern::parse("https://example.com/FOO");
  ASSERT_TRUE(strict.ok());
  EXPECT_FALSE(strict->test(std::string_view("https://example.com/foo")));
}

TEST(UrlPattern, TestsParsedUrls) {
  auto p = UrlPattern::parse("https://*.example.com/*");
  ASSERT_TRUE(p.ok());
  auto url = parseUrl("https://app.example.com/x");
  ASSERT_TRUE(url.ok());
  EXPECT_TRUE(p->test(*url));
  auto other = parseUrl("https://example.org/x");
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(p->test(*other));
  EXPECT_TRUE(p->exec(*url).has_value());
}

TEST(UrlPattern, CopiesShareCompiledCodeAndMatchConcurrently) {
  auto parsed = UrlPattern::parse("https://app.example.com/:path*");
  ASSERT_TRUE(parsed.ok());
  UrlPattern copy = *parsed;
  UrlPattern moved = std::move(copy);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        bool expected = (i + t) % 2 == 0;
        std::string url = expected ? "https://app.example.com/a/" + std::to_string(i)
                                   : "https://evil.example.com/a/" + std::to_string(i);
        if (moved.test(std::string_view(url)) != expected) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// ---- Building blocks ----------------------------------------------------------------

TEST(UrlPatternTokenizer, ProducesTokensAndLenientInvalidChars) {
  auto tokens = tokenize("/:id(\\d+)?{x}*\\:", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.ok());
  std::vector<TokenType> types;
  for (const Token& t : *tokens) types.push_back(t.type);
  std::vector<TokenType> expected = {
      TokenType::Char, TokenType::Name,  TokenType::Regexp,   TokenType::OtherModifier, TokenType::Open,
      TokenType::Char, TokenType::Close, TokenType::Asterisk, TokenType::EscapedChar,   TokenType::End};
  EXPECT_EQ(types, expected);
  EXPECT_EQ((*tokens)[1].value, "id");
  EXPECT_EQ((*tokens)[2].value, "\\d+");
  EXPECT_EQ((*tokens)[8].value, ":");

  EXPECT_FALSE(tokenize("a:", TokenizePolicy::Strict).ok());
  auto lenient = tokenize("a:(", TokenizePolicy::Lenient);
  ASSERT_TRUE(lenient.ok());
  ASSERT_EQ(lenient->size(), 4u);
  EXPECT_EQ((*lenient)[1].type, TokenType::InvalidChar);
  EXPECT_EQ((*lenient)[2].type, TokenType::InvalidChar);

  auto unicode = tokenize(":café$1", TokenizePolicy::Strict);
  ASSERT_TRUE(unicode.ok());
  EXPECT_EQ((*unicode)[0].value, "café$1");
}

TEST(UrlPatternConstructorString, SplitsComponents) {
  auto never = [](std::string_view) -> Result<bool> { return false; };
  auto special = [](std::string_view p) -> Result<bool> { return p == "https"; };
  auto init = parseConstructorString("https://u\\:p@h.com:8080/p/a?s=1#frag", special);
  ASSERT_TRUE(init.ok());
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->username, "u");
  EXPECT_EQ(init->password, "p");
  EXPECT_EQ(init->hostname, "h.com");
  EXPECT_EQ(init->port, "8080");
  EXPECT_EQ(init->pathname, "/p/a");
  EXPECT_EQ(init->search, "s=1");
  EXPECT_EQ(init->hash, "frag");

  auto opaque = parseConstructorString("data\\:text/plain,x", never);
  ASSERT_TRUE(opaque.ok());
  EXPECT_EQ(opaque->protocol, "data");
  EXPECT_EQ(opaque->hostname, "");
  EXPECT_EQ(opaque->pathname, "text/plain,x");

  auto searchOnly = parseConstructorString("?a=b", never);
  ASSERT_TRUE(searchOnly.ok());
  EXPECT_FALSE(searchOnly->protocol.has_value());
  EXPECT_EQ(searchOnly->search, "a=b");

  // A "?" after a name is a modifier, not the start of the search.
  auto modifier = parseConstructorString("https://h.com/:x?", special);
  ASSERT_TRUE(modifier.ok());
  EXPECT_EQ(modifier->pathname, "/:x?");
  EXPECT_FALSE(modifier->search.has_value());

  auto ipv6 = parseConstructorString("http://[\\:\\:1]:80/", never);
  ASSERT_TRUE(ipv6.ok());
  EXPECT_EQ(ipv6->hostname, "[\\:\\:1]");
  EXPECT_EQ(ipv6->port, "80");
}

struct RegexCase {
  const char* source;
  const char* subject;
  bool expected;
};

void expectMatches(const std::vector<RegexCase>& cases) {
  for (const auto& c : cases) {
    auto regex = Regex::compile(c.source, false);
    ASSERT_TRUE(regex.ok()) << c.source << ": " << regex.error().message;
    EXPECT_EQ(regex->matches(c.subject), c.expected) << c.source << " vs " << c.subject;
  }
}

TEST(UrlPatternRegex, KeepsEcmaScriptMeaning) {
  const std::vector<RegexCase> cases = {
      {"^.$", "a", true},
      {"^.$", "\n", false},
      {"^.$", "\xE2\x80\xA8", false},  // U+2028
      {"^.$", "\xC2\x85", true},       // U+0085 is not an ECMAScript line terminator
      {"^a$", "a\n", false},
      {"^\\d$", "7", true},
      {"^\\d$", "\xD9\xA3", false},  // ARABIC-INDIC DIGIT THREE
      {"^\\w$", "\xC3\xA9", false},
      {"^\\s$", "\xC2\xA0", true},
      {"^\\s$", "\xEF\xBB\xBF", true},
      {"^\\s$", "\xC2\x85", false},
      {"^\\bab\\b$", "ab", true},
      {"^a\\Bb$", "ab", true},
      {"^[^]$", "\n", true},
      {"^[]$", "a", false},
      {"^[\\Da]$", "a", true},
      {"^[\\Da]$", "b", true},
      {"^[\\Da]$", "1", false},
      {"^[^\\Da]$", "1", true},
      {"^[^\\Da]$", "a", false},
      {"^[a-c\\d]+$", "ab1c", true},
      {"^[\\-\\]]+$", "-]", true},
      {"^\\u{1F600}$", "\xF0\x9F\x98\x80", true},
      {"^\\uD83D\\uDE00$", "\xF0\x9F\x98\x80", true},
      {"^\\x41\\u0042$", "AB", true},
      {"^(?:a|b){2,3}$", "aba", true},
      {"^(?:a|b){2,3}$", "abab", false},
      {"^(?<x>a)\\k<x>$", "aa", true},
      {"^(a)?\\1b$", "b", true},  // an unset back-reference matches nothing
      {"^(?<=a)b$", "b", false},
      {"^\\p{Lu}+$", "\xC3\x89T\xC3\x89", true},
      {"^\\$\\/\\.$", "$/.", true},
      {"^ #$", " #", true},
  };
  expectMatches(cases);
  auto caseless = Regex::compile("^[a-z]+\\u00e9$", true);
  ASSERT_TRUE(caseless.ok());
  EXPECT_TRUE(caseless->matches("ABC\xC3\x89"));
}

// ECMAScript refuses an iteration of a quantified group that matches the
// empty string once the minimum is reached: the group stays undefined, or
// the next way of matching it is tried.
TEST(UrlPatternRegex, EmptyIterationsOfQuantifiedGroupsAreRefused) {
  using Groups = std::vector<std::optional<std::string>>;
  struct Case {
    const char* source;
    const char* subject;
    Groups groups;
  };
  const Case cases[] = {
      {"^(a*)?b$", "b", {std::nullopt}},
      {"^(a*)?b$", "aab", {"aa"}},
      {"^(.*)(.*)?$", "foo", {"foo", std::nullopt}},
      {"^(?:x(a*))?(?:(b*))*$", "x", {"", std::nullopt}},  // the first group is entered through "x"
      {"^(|a)?a?$", "a", {"a"}},                           // "" is refused, "a" is tried next
      {"^(a)?(b*)?\\2$", "abb", {"a", "b"}},               // back-references keep their numbers
      {"^(?<n>c*){0,2}\\k<n>$", "", {std::nullopt}},
  };
  for (const auto& c : cases) {
    auto regex = Regex::compile(c.source, false);
    ASSERT_TRUE(regex.ok()) << c.source << ": " << regex.error().message;
    auto groups = regex->exec(c.subject);
    ASSERT_TRUE(groups.has_value()) << c.source << " vs " << c.subject;
    EXPECT_EQ(*groups, c.groups) << c.source << " vs " << c.subject;
  }
  EXPECT_FALSE(translateRegexp("(a)\\2").ok());  // no second group
}

// The "v" flag's class set syntax: nested classes, subtraction,
// intersection and \q{...} strings (longest first).
TEST(UrlPatternRegex, ClassSetSyntax) {
  const std::vector<RegexCase> cases = {
      {"^[a[bc]]$", "c", true},
      {"^[[a-z]--a]$", "a", false},
      {"^[[a-z]--a]$", "z", true},
      {"^[\\d&&[0-1]]$", "1", true},
      {"^[\\d&&[0-1]]$", "3", false},
      {"^[\\w--\\d--_]$", "_", false},
      {"^[\\w--\\d--_]$", "q", true},
      {"^[[a-z]&&[^aeiou]]+$", "xyz", true},
      {"^[[a-z]&&[^aeiou]]+$", "xaz", false},
      {"^[^[a-c]--b]$", "b", true},  // the complement of {a, c}
      {"^[^[a-c]--b]$", "a", false},
      {"^[\\D--[a-z]]$", "A", true},
      {"^[\\D--[a-z]]$", "a", false},
      {"^[\\q{abc|d}x]$", "abc", true},
      {"^[\\q{abc|d}x]$", "d", true},
      {"^[\\q{abc|d}x]$", "ab", false},
      {"^[\\q{ab|abc}]c$", "abc", true},  // "abc" is tried first, then "ab"
      {"^[\\q{ab|cd}--\\q{ab}]$", "ab", false},
      {"^[\\q{ab|cd}--\\q{ab}]$", "cd", true},
      {"^[\\q{ab|cd}&&\\q{cd|ef}]$", "cd", true},
      {"^[\\q{ab|cd}&&\\q{cd|ef}]$", "ef", false},
      {"^[\\q{|a}]$", "", true},
      {"^[a\\-\\&]+$", "-&a", true},
  };
  expectMatches(cases);
  // Under "i" the strings of the two operands compare case-insensitively.
  auto caseless = Regex::compile("^[\\q{AB|cd}--\\q{ab}]$", true);
  ASSERT_TRUE(caseless.ok());
  EXPECT_FALSE(caseless->matches("ab"));
  EXPECT_TRUE(caseless->matches("CD"));

  for (const char* source : {"[a&&&b]", "[a-z&&b]", "[a&&b--c]", "[ab&&c]", "[a--]", "[&&a]", "[a!!b]", "[^\\q{ab}]",
                             "[^[\\q{ab}--x]]", "[\\q{a&&b}]", "[\\q{ab]", "[a-\\d]", "[[a]"}) {
    EXPECT_FALSE(translateRegexp(source).ok()) << source;
  }
  // Nesting is bounded (the translator recurses per level).
  EXPECT_TRUE(translateRegexp(std::string(32, '[') + "a" + std::string(32, ']')).ok());
  EXPECT_FALSE(translateRegexp(std::string(33, '[') + "a" + std::string(33, ']')).ok());
  EXPECT_FALSE(translateRegexp(std::string(100000, '[')).ok());
}

TEST(UrlPatternRegex, RejectsSyntaxOutsideEcmaScript) {
  for (const char* source : {"a**", "a{",  "a}",     "]",    "*a",   "(?>a)",  "(?i)a",       "(?P<n>a)",
                             "\\e", "\\-", "a{2,1}", "[a-]", "[(]",  "\\q{a}", "\\u{110000}", "\\uD800",
                             "(a",  "a)",  "\\",     "\\c1", "\\x4", "(?=a)*", "^*",          "\\01"}) {
    EXPECT_FALSE(translateRegexp(source).ok()) << source;
  }
}

// ---- Bad input ------------------------------------------------------------------------

TEST(UrlPattern, HugeAndPathologicalInputsStayBounded) {
  const std::string mib(1 << 20, 'a');

  EXPECT_FALSE(UrlPattern::parse(mib).ok());
  // Half a million groups: rejected by the regular-expression compiler, after
  // linear work.
  std::string manyGroups = "https://e.com/";
  for (int i = 0; i < (1 << 19); ++i) manyGroups += "*/";
  EXPECT_FALSE(UrlPattern::parse(manyGroups).ok());
  (void)UrlPattern::parse("https://e.com/" + std::string(1 << 20, '('));
  (void)UrlPattern::parse("https://e.com/(" + std::string(1 << 19, '(') + std::string(1 << 19, ')'));
  (void)UrlPattern::parse(std::string(1 << 20, '{'));
  (void)UrlPattern::parse(std::string(1 << 20, ':'));
  (void)UrlPattern::parse(std::string(1 << 20, '\xFF'));

  auto p = UrlPattern::parse("https://app.example.com/:path*");
  ASSERT_TRUE(p.ok());
  std::string longPath = "https://app.example.com/";
  for (int i = 0; i < (1 << 18); ++i) longPath += "abc/";
  longPath += "end";
  EXPECT_TRUE(p->test(std::string_view(longPath)));
  EXPECT_TRUE(p->test(std::string_view("https://app.example.com/" + mib)));
  EXPECT_FALSE(p->test(std::string_view("https://evil.example.com/" + mib)));

  auto wildcards = UrlPattern::parse("https://e.com/*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(wildcards.ok());
  EXPECT_FALSE(wildcards->test(std::string_view("https://e.com/" + std::string(1 << 16, 'a'))));

  // Catastrophic backtracking stops at the work limit instead of hanging.
  auto catastrophic = UrlPattern::parse("https://e.com/((?:a+)+b)");
  ASSERT_TRUE(catastrophic.ok());
  EXPECT_TRUE(catastrophic->test(std::string_view("https://e.com/aaab")));
  EXPECT_FALSE(catastrophic->test(std::string_view("https://e.com/" + std::string(64, 'a') + "bc")));

  // The refusal of empty iterations costs constant work per iteration, even
  // for a group with a capture repeated over a long path.
  auto repeatedCapture = UrlPattern::parse("https://e.com/((?:(?<x>a|))*)");
  ASSERT_TRUE(repeatedCapture.ok());
  EXPECT_TRUE(repeatedCapture->test(std::string_view("https://e.com/" + std::string(1 << 14, 'a'))));

  // Deeply nested classes and long chains of set operations translate in
  // linear work (the longest chain is then too large for PCRE2).
  EXPECT_FALSE(UrlPattern::parse("https://e.com/([" + std::string(1 << 20, '[') + "])").ok());
  for (int count : {1000, 1 << 16}) {
    std::string chain = "https://e.com/([[a-z]";
    for (int i = 0; i < count; ++i) chain += "--[b]";
    auto chained = UrlPattern::parse(chain + "])");
    if (count == 1000) {
      ASSERT_TRUE(chained.ok()) << chained.error().message;
      EXPECT_TRUE(chained->test(std::string_view("https://e.com/c")));
      EXPECT_FALSE(chained->test(std::string_view("https://e.com/b")));
    }
  }
}

}  // namespace
}  // namespace ph::web
