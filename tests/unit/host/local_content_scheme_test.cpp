/*
 * Checks how a request address becomes a response from a store of bundled files, and how a handler
 * does that work on a pool and answers on the main thread. Most tests call the response builder
 * directly, with a small store and a config that varies the configured headers, the content
 * security policy or the nonce source. They compare complete header lists, because the order of
 * headers is part of the result. The handler tests pass requests through a worker pool and a queue
 * that plays the main loop, then look at the answers gathered in a shared log.
 */
#include "host/local_content/local_content_scheme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/content_tables.h"
#include "support/fake_scheme_body.h"
#include "support/recording_responder.h"

namespace ph::host {
namespace {

using namespace std::string_literals;
using platform::Header;
using platform::Headers;
using platform::SchemeResponse;

// The value expected in Access-Control-Allow-Origin; it is what windowOrigin() makes of the
// address in plainConfig(), without the trailing slash.
const std::string kOrigin = "https://hall.varnel.com";
// U+FFFD in UTF-8, the replacement character expected wherever invalid bytes are turned into text.
const std::string kFffd = "\xEF\xBF\xBD";

// Built on the first call, so its construction does not depend on the order in which globals of
// different source files are initialised.
std::string page() {
  static const std::string p = test::fallbackPage();
  return p;
}

// Sets no extra headers and no policy, so a successful response has just the allow-origin and
// content-type headers.
LocalContentConfig plainConfig() {
  LocalContentConfig c;
  c.windowOrigin = windowOrigin("https://hall.varnel.com/");
  return c;
}

// A nonce source that counts up from `first`.
NonceSource counting(std::uint64_t first) {
  // The counter is shared because copying a std::function copies its lambda: with a plain captured
  // number, each copy of the config would count on its own. Starting at 7, successive calls give
  // 7, 8, 9.
  auto next = std::make_shared<std::uint64_t>(first);
  return [next] { return std::optional<std::uint64_t>((*next)++); };
}

// Returns a marker for a missing header, which keeps it apart from a header that is present with
// an empty value. Names are compared exactly, including case.
std::string header(const SchemeResponse& r, std::string_view name) {
  for (const Header& h : r.headers) {
    if (h.name == name) return h.value;
  }
  return "<absent>";
}

// Keeps the order and any duplicates, since both matter when header lists are compared.
std::vector<std::string> headerNames(const SchemeResponse& r) {
  std::vector<std::string> names;
  for (const Header& h : r.headers) names.push_back(h.name);
  return names;
}

// ---- window origin and request path -------------------------------------------

TEST(LocalContentScheme, WindowOrigin) {
  // Default ports, user names, paths and letter case drop out of the origin, while other ports
  // stay. In 0x7f.1 the first part is 127 and the last part fills the three remaining bytes,
  // giving 127.0.0.1. An address without such an origin, or one that does not parse, becomes the
  // text "null".
  const std::pair<std::string, std::string> cases[] = {
      {"https://hall.varnel.com/", "https://hall.varnel.com"},
      {"https://hall.varnel.com:443/app?x#y", "https://hall.varnel.com"},
      {"HTTPS://Hall.Varnel.COM/", "https://hall.varnel.com"},
      {"https://127.0.0.1:8443/", "https://127.0.0.1:8443"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"http://0x7f.1/", "http://127.0.0.1"},
      {"https://[::1]:9000/", "https://[::1]:9000"},
      {"https://user:pw@example.com/", "https://example.com"},
      {"vantle://localhost/index.html", "vantle://localhost"},
      {"data:text/html,<p>hi</p>", "null"},
      {"file:///tmp/page.html", "null"},
      {"mailto:someone@example.com", "null"},
      {"not a url", "null"},
      {"", "null"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(windowOrigin(url), want) << url;
}

TEST(LocalContentScheme, RequestRawPath) {
  // The prefix is matched letter by letter, so a different case or host gives an empty path. The
  // rest ends at the first `?` or `#`: in `/a#frag?notquery` the question mark is already inside
  // the fragment. An empty result therefore means either no match or nothing after the prefix.
  const std::pair<std::string, std::string> cases[] = {
      {"vantle://localhost", ""},
      {"vantle://localhost/", "/"},
      {"vantle://localhost/a/b.js?x=1#top", "/a/b.js"},
      {"vantle://localhost/a#frag?notquery", "/a"},
      {"vantle://localhost?q", ""},
      {"vantle://localhostfoo/bar", "foo/bar"},  // no parsing beyond the exact prefix
      {"vantle://other/x", ""},
      {"VANTLE://localhost/x", ""},
      {"vantle://LOCALHOST/x", ""},
      {"https://hall.varnel.com/x", ""},
      {"", ""},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(requestRawPath(url), want) << url;
}

// ---- responses -------------------------------------------------------------------

TEST(LocalContentScheme, EveryPathOfTheProgramStoreGetsTheFallbackPage) {
  // The index page is the only file here, so every lookup that finds nothing ends at it and
  // answers 200 instead of an error.
  test::OwnedContentTable t;
  t.file("/index.html", page());
  auto store = t.store();
  // Includes foreign addresses, climbing paths, broken escapes and a very long name. One literal
  // is split after \x01 because the following `b` is a hex digit and would be read as part of the
  // escape.
  const std::string urls[] = {
      "vantle://localhost",
      "vantle://localhost/",
      "vantle://localhost/index.html?x=1#top",
      "vantle://localhost/missing.js",
      "vantle://localhost/style.css",
      "vantle://localhost/pic.png",
      "vantle://other/x/y",
      "https://evil.example/index.html",
      "vantle://localhost/%2e%2e/%2e%2e/etc/passwd",
      "vantle://localhost/../../etc/passwd",
      "vantle://localhost/%FF%FE%C0%AF",
      "vantle://localhost/\xFF\xFE",
      "vantle://localhost/a\x01"
      "b\x7F",
      "vantle://localhost/%",
      "vantle://localhost/" + std::string(200000, 'x') + ".js",
      "",
  };
  for (const std::string& url : urls) {
    // One address is over 200000 characters long, so the trace shows just the beginning.
    SCOPED_TRACE(url.substr(0, 60));
    SchemeResponse r = buildLocalContentResponse(url, *store, plainConfig());
    EXPECT_EQ(r.status, 200);
    // Whole-list equality also shows that no policy header appears when none is configured.
    EXPECT_EQ(r.headers, (Headers{{"Access-Control-Allow-Origin", kOrigin}, {"Content-Type", "text/html"}}));
    EXPECT_EQ(r.body, page());
  }
}

// Without an index page there is nothing to fall back to, and the answer is an error naming the
// path that was asked for.
TEST(LocalContentScheme, StoreWithoutIndexAnswers500) {
  test::OwnedContentTable t;
  t.file("/app.js", "js");
  auto store = t.store();
  LocalContentConfig config = plainConfig();
  // The header set is optional and has to exist before a member of it can be assigned.
  config.policy.responseHeaders = ConfiguredResponseHeaders{};
  config.policy.responseHeaders->xContentTypeOptions = "nosniff"s;
  // The message holds the decoded path without its leading slash and query, and a bare slash is
  // looked up as index.html. In the fourth row the first three bytes form a valid character and
  // are kept, while the lone %FF becomes U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"vantle://localhost/x/y.css", "asset not found: x/y.css"},
      {"vantle://localhost/x/y.css?v=2", "asset not found: x/y.css"},
      {"vantle://localhost/", "asset not found: index.html"},
      {"vantle://localhost/%E6%AD%A3%FF", "asset not found: \xE6\xAD\xA3" + kFffd},
      {"vantle://localhost/a\nb", "asset not found: a\nb"},
  };
  for (const auto& [url, body] : cases) {
    SchemeResponse r = buildLocalContentResponse(url, *store, config);
    EXPECT_EQ(r.status, 500) << url;
    // An error carries its two headers in the reverse order of a successful response, and the
    // configured nosniff header is left out.
    EXPECT_EQ(r.headers, (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", kOrigin}}));
    EXPECT_EQ(r.body, body);
  }
}

// The type follows the extension of the file that is served, and only HTML has its bytes changed.
TEST(LocalContentScheme, MediaTypesAndBodies) {
  // The `s` suffix keeps the zero byte and what follows it; a plain literal converted to a string
  // would end at the zero.
  const std::string png = "\x89PNG\r\n\x1A\n\xFF\xFE\0\x01"s;
  const std::string svg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  test::OwnedContentTable t;
  t.file("/index.html", page())
      .file("/pic.svg", svg)
      .file("/feed.xml", svg)
      .file("/logo.png", png)
      .file("/app.js", "console.log(1)")
      .file("/notes", "plain words")
      .file("/bad.html", "<p>\xFF\xC3(</p>")
      .file("/bad.txt", "a\xFFz")
      .file("/docs/index.html", "<!DOCTYPE html><p>docs</p>");
  auto store = t.store();
  // The same bytes are image/svg+xml as .svg and text/xml as .xml, so the content does not decide
  // the type here. In bad.html the \xFF and the unfinished \xC3 each become one U+FFFD and the `(`
  // survives, while bad.txt keeps its \xFF. The missing docs.css gets the index page and that
  // page's type, not a style sheet's.
  const struct {
    std::string url;
    std::string type;
    std::string body;
  } cases[] = {
      {"vantle://localhost/pic.svg", "image/svg+xml", svg},
      {"vantle://localhost/feed.xml", "text/xml", svg},
      {"vantle://localhost/logo.png", "image/png", png},  // bytes served unchanged
      {"vantle://localhost/app.js", "text/javascript", "console.log(1)"},
      {"vantle://localhost/notes", "text/html", "plain words"},
      {"vantle://localhost/bad.html", "text/html", "<p>" + kFffd + kFffd + "(</p>"},
      {"vantle://localhost/bad.txt", "text/plain", "a\xFFz"},
      {"vantle://localhost/docs/", "text/html", "<!DOCTYPE html><p>docs</p>"},
      {"vantle://localhost/docs.css", "text/html", page()},
  };
  for (const auto& c : cases) {
    SchemeResponse r = buildLocalContentResponse(c.url, *store, plainConfig());
    EXPECT_EQ(r.status, 200) << c.url;
    EXPECT_EQ(header(r, "Content-Type"), c.type) << c.url;
    EXPECT_EQ(r.body, c.body) << c.url;
  }
}

// The order of sending is fixed by the builder and does not depend on the order in which the
// config was filled.
TEST(LocalContentScheme, ConfiguredHeadersComeFirstInTheirFixedOrder) {
  test::OwnedContentTable t;
  t.file("/index.html", page());
  auto store = t.store();
  LocalContentConfig config = plainConfig();
  ConfiguredResponseHeaders h;
  // Set in a different order than they are sent.
  h.vantleCustomHeader = "custom"s;
  h.xContentTypeOptions = "nosniff"s;
  // A list becomes a single header with its items joined by a comma and a space.
  h.timingAllowOrigin = std::vector<std::string>{"https://a", "https://b"};
  h.serviceWorkerAllowed = "/"s;
  h.permissionsPolicy = "camera=()"s;
  h.crossOriginResourcePolicy = "same-origin"s;
  h.crossOriginOpenerPolicy = "same-origin"s;
  h.crossOriginEmbedderPolicy = "require-corp"s;
  h.accessControlMaxAge = "600"s;
  h.accessControlExposeHeaders = std::vector<std::string>{"X-A"};
  h.accessControlAllowMethods = std::vector<std::string>{"GET", "POST", "PUT"};
  // An empty list is still a configured value, so its header is sent with an empty value and not
  // left out.
  h.accessControlAllowHeaders = std::vector<std::string>{};
  h.accessControlAllowCredentials = "true"s;
  config.policy.responseHeaders = h;
  SchemeResponse r = buildLocalContentResponse("vantle://localhost/", *store, config);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers, (Headers{
                           {"Access-Control-Allow-Credentials", "true"},
                           {"Access-Control-Allow-Headers", ""},
                           {"Access-Control-Allow-Methods", "GET, POST, PUT"},
                           {"Access-Control-Expose-Headers", "X-A"},
                           {"Access-Control-Max-Age", "600"},
                           {"Cross-Origin-Embedder-Policy", "require-corp"},
                           {"Cross-Origin-Opener-Policy", "same-origin"},
                           {"Cross-Origin-Resource-Policy", "same-origin"},
                           {"Permissions-Policy", "camera=()"},
                           {"Service-Worker-Allowed", "/"},
                           {"Timing-Allow-Origin", "https://a, https://b"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"Vantle-Custom-Header", "custom"},
                           {"Access-Control-Allow-Origin", kOrigin},
                           {"Content-Type", "text/html"},
                       }));

  // A second, nearly empty set shows that unset members send no header, and that the policy header
  // comes last, after the content type.
  ConfiguredResponseHeaders some;
  some.crossOriginOpenerPolicy = "same-origin"s;
  config.policy.responseHeaders = some;
  config.policy.contentSecurityPolicy = "default-src 'self'"s;
  r = buildLocalContentResponse("vantle://localhost/", *store, config);
  EXPECT_EQ(headerNames(r), (std::vector<std::string>{"Cross-Origin-Opener-Policy", "Access-Control-Allow-Origin",
                                                      "Content-Type", "Content-Security-Policy"}));
}

TEST(LocalContentScheme, HeaderValueValidation) {
  // Tab is the one control character allowed. The others below 0x20 and 0x7F are refused, while
  // bytes from 0x80 up pass. The zero-byte row needs the `s` suffix, or the value would be just
  // "a" and count as valid.
  const std::pair<std::string, bool> values[] = {
      {"", true},      {"plain", true}, {"tab\there", true}, {"\x80\xFF", true}, {"a\x01", false},
      {"a\nb", false}, {"a\rb", false}, {"\x7F", false},     {"a\0b"s, false},   {"\x1F", false},
  };
  for (const auto& [v, ok] : values) EXPECT_EQ(isValidHeaderValue(v), ok) << v;

  test::OwnedContentTable t;
  t.file("/index.html", page()).file("/app.js", "js");
  auto store = t.store();
  // A line break inside a value could start a header line of its own, so such a value fails the
  // whole response. The policy text has to pass the same check.
  const struct {
    std::string header;
    std::optional<std::string> policy;
    int status;
  } cases[] = {
      {"ok", std::nullopt, 200},      {"tab\tok", std::nullopt, 200},        {"bad\r\nInjected: 1", std::nullopt, 500},
      {"del\x7F", std::nullopt, 500}, {"ok", "default-src 'self'\x01", 500}, {"ok", "default-src\t'self'", 200},
  };
  for (const auto& c : cases) {
    LocalContentConfig config = plainConfig();
    config.policy.responseHeaders = ConfiguredResponseHeaders{};
    config.policy.responseHeaders->vantleCustomHeader = c.header;
    if (c.policy) config.policy.contentSecurityPolicy = *c.policy;
    SchemeResponse r = buildLocalContentResponse("vantle://localhost/", *store, config);
    EXPECT_EQ(r.status, c.status) << c.header;
    // The failing response names no header, and neither the configured headers nor the policy are
    // sent with it.
    if (c.status == 500) {
      EXPECT_EQ(r.body, "failed to parse header value");
      EXPECT_EQ(r.headers, (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", kOrigin}}));
    }
  }
}

// ---- content security policy ---------------------------------------------------------

// A page with two script placeholders and one style placeholder.
const std::string kNoncePage =
    "<!DOCTYPE html><html><head>"
    "<script nonce=\"__VANTLE_SCRIPT_NONCE__\">a()</script>"
    "<style nonce=\"__VANTLE_STYLE_NONCE__\">p{}</style>"
    "<script nonce=\"__VANTLE_SCRIPT_NONCE__\">b()</script>"
    "</head></html>";

// No nonce source is set, so the values cannot be predicted. The test reads them from the body and
// checks that the policy lists the same ones.
TEST(LocalContentScheme, NoncesWithTheSystemRandomSource) {
  test::OwnedContentTable t;
  t.file("/index.html", kNoncePage);
  auto store = t.store();
  LocalContentConfig config = plainConfig();
  config.policy.contentSecurityPolicy = "default-src 'none'; script-src 'self' https://cdn"s;
  SchemeResponse r = buildLocalContentResponse("vantle://localhost/", *store, config);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(headerNames(r),
            (std::vector<std::string>{"Access-Control-Allow-Origin", "Content-Type", "Content-Security-Policy"}));
  // Both kinds of placeholder share this beginning, so one search covers scripts and styles.
  EXPECT_EQ(r.body.find("__VANTLE_"), std::string::npos);

  // Nonces are decimal numbers without leading zeros, hence the separate alternative for a single
  // 0.
  std::regex scriptNonce("<script nonce=\"(0|[1-9][0-9]*)\">");
  std::vector<std::string> nonces;
  for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), scriptNonce); it != std::sregex_iterator(); ++it) {
    nonces.push_back((*it)[1]);
  }
  ASSERT_EQ(nonces.size(), 2u);
  // Each script placeholder gets its own nonce, even within one page.
  EXPECT_NE(nonces[0], nonces[1]);
  std::smatch style;
  ASSERT_TRUE(std::regex_search(r.body, style, std::regex("<style nonce=\"(0|[1-9][0-9]*)\">")));

  // The existing script-src keeps its sources and gains the nonces in page order. The policy had
  // no style-src, so one is added at the end, starting with 'self'.
  EXPECT_EQ(header(r, "Content-Security-Policy"), "default-src 'none'; script-src 'self' https://cdn 'nonce-" +
                                                      nonces[0] + "' 'nonce-" + nonces[1] +
                                                      "'; style-src 'self' 'nonce-" + style[1].str() + "'");
}

// Runs the policy step with predictable nonces, so that the exact header text can be written down
// for each form of policy and each way of switching the rewrite off.
TEST(LocalContentScheme, PolicyStepCases) {
  using L = std::vector<std::string>;
  test::OwnedContentTable t;
  // The script hash is global and joins script-src for every HTML page here, whereas the style
  // hash belongs to /plain.html and shows up in that row alone.
  t.file("/index.html", kNoncePage)
      .file("/plain.html", "<!DOCTYPE html><p>no placeholders</p>")
      .file("/app.js", "var n = '__VANTLE_SCRIPT_NONCE__';")
      .globalHash(shell::CspHashKind::Script, "'sha256-G'")
      .pageHash("/plain.html", shell::CspHashKind::Style, "'sha256-S'");
  auto store = t.store();
  // Scripts take their nonces before styles: 7 and 8 go to the two scripts and 9 to the style,
  // although the style stands between them in the page. Hashes follow the nonces. Naming style-src
  // in `disabled` leaves that directive and its one placeholder alone, and `true` leaves all
  // three. A file that is not HTML gets neither replacement nor policy header.
  const struct {
    const char* name;
    std::string url;
    CspPolicy policy;
    CspRewriteDisabled disabled;
    std::string header;  // "<absent>" for none
    int placeholdersLeft;
  } cases[] = {
      {"text policy", "vantle://localhost/", "script-src 'self'; img-src *"s, false,
       "script-src 'self' 'nonce-7' 'nonce-8' 'sha256-G'; img-src *; "
       "style-src 'self' 'nonce-9'",
       0},
      {"map with lists", "vantle://localhost/", CspDirectiveMap{{"style-src", L{"https://fonts"}}, {"script-src", L{}}},
       false, "style-src https://fonts 'self' 'nonce-9'; script-src 'self' 'nonce-7' 'nonce-8' 'sha256-G'", 0},
      {"map with texts", "vantle://localhost/",
       CspDirectiveMap{{"script-src", "'self' https://a"s}, {"style-src", "'self'"s}}, false,
       // "'self'" alone holds no "'self' " nor " 'self'": it is added again
       "script-src 'self' https://a 'nonce-7' 'nonce-8' 'sha256-G'; "
       "style-src 'self' 'self' 'nonce-9'",
       0},
      {"rewrite disabled", "vantle://localhost/", "script-src 'self'"s, true, "script-src 'self'", 3},
      {"style kept", "vantle://localhost/", "default-src 'none'"s, L{"style-src"},
       "default-src 'none'; script-src 'self' 'nonce-7' 'nonce-8' 'sha256-G'", 1},
      {"hashes only", "vantle://localhost/plain.html", "default-src 'none'"s, false,
       "default-src 'none'; script-src 'self' 'sha256-G'; style-src 'self' 'sha256-S'", 0},
      {"not html", "vantle://localhost/app.js", "script-src 'self'"s, false, "<absent>", 1},
  };
  for (const auto& c : cases) {
    LocalContentConfig config = plainConfig();
    config.policy.contentSecurityPolicy = c.policy;
    config.policy.cspRewriteDisabled = c.disabled;
    // A fresh source for each row, so the expected numbers do not depend on the rows before it.
    config.nonceSource = counting(7);
    SchemeResponse r = buildLocalContentResponse(c.url, *store, config);
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(header(r, "Content-Security-Policy"), c.header) << c.name;
    int left = 0;
    // Moving one character past each match lets the next search find the following placeholder and
    // not the same one again.
    for (std::size_t p = 0; (p = r.body.find("__VANTLE_", p)) != std::string::npos; ++p) ++left;
    EXPECT_EQ(left, c.placeholdersLeft) << c.name;
  }
}

// A page whose placeholders cannot be filled is not served; the whole response turns into an error
// that still carries the allow-origin header.
TEST(LocalContentScheme, NonceSourceFailureAnswers500) {
  test::OwnedContentTable t;
  t.file("/index.html", kNoncePage);
  auto store = t.store();
  LocalContentConfig config = plainConfig();
  config.policy.contentSecurityPolicy = "script-src 'self'"s;
  // An empty optional is how a nonce source reports failure.
  config.nonceSource = [] { return std::optional<std::uint64_t>(); };
  SchemeResponse r = buildLocalContentResponse("vantle://localhost/", *store, config);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "failed to generate nonce");
  EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), kOrigin);
}

// ---- the handler -----------------------------------------------------------------------

// Stands in for the main loop: tasks posted from any thread are queued and
// run on the test thread.
class MainQueue {
 public:
  // Callable from any thread. The lock is released before the notification, so the woken thread
  // does not run straight into a held mutex.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  // Runs tasks until `done` holds; false after 10 s without progress.
  bool runUntil(const std::function<bool()>& done) {
    // The condition is evaluated on the calling thread between two tasks, so it can read state
    // that the tasks change without a lock of its own.
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // The predicate covers a task posted before the wait began as well as a spurious wake-up.
        // The ten seconds apply to each wait, not to the whole run.
        if (!wake_.wait_for(lock, std::chrono::seconds(10), [&] { return !tasks_.empty(); })) {
          return false;
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the mutex released, so a task may post another one without locking itself out.
      // The task object is gone before the condition is checked again, along with anything it
      // owned.
      task();
    }
    return true;
  }

 private:
  // Guards the queue, which worker threads fill while the test thread empties it.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

// Sends many requests through two workers and checks that each is answered once, and that
// answering and releasing the responder both happen on the main thread.
TEST(LocalContentHandler, AnswersEveryRequestOnceOnTheMainThread) {
  test::OwnedContentTable t;
  t.file("/index.html", page());
  std::shared_ptr<const ContentStore> store = t.store();
  MainQueue main;
  auto answers = std::make_shared<test::ResponderLog>();
  {
    // The pool lives in an inner scope and ends before the queue and the log, which outlive it
    // because its tasks post to the one and answer into the other.
    WorkerPool pool(2);
    platform::SchemeHandler handler = makeLocalContentHandler(
        store, plainConfig(), pool, [&main](std::function<void()> task) { main.post(std::move(task)); });

    // Method, headers and body change nothing; the body is never even read.
    auto body = [](std::string bytes) { return std::make_shared<test::FakeSchemeBody>(std::move(bytes)); };
    // The rows differ in method, Range header and body, yet all must get the same full page.
    const platform::SchemeRequest requests[] = {
        {"GET", "vantle://localhost/", {}, nullptr},
        {"POST", "vantle://localhost/", {{"Content-Type", "text/plain"}}, body("body")},
        {"GET", "vantle://localhost/", {{"Range", "bytes=0-10"}}, nullptr},
        {"PUT", "vantle://localhost/", {{"Range", "bytes=100-"}}, body(std::string(5000, 'x'))},
    };
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
      for (const auto& req : requests) {
        handler(req, std::make_unique<test::RecordingResponder>(answers));
      }
    }
    const std::size_t total = kRounds * std::size(requests);
    // Waits for the responders to be released as well as for the answers, since the release thread
    // is checked further down. With 10 rounds of 4 requests, `total` is 40.
    ASSERT_TRUE(main.runUntil([&] { return answers->responses.size() == total && answers->live == 0; }));
    // Nothing more arrives: every request was answered exactly once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answers->responses.size(), total);
    for (const auto& req : requests) {
      // The cast yields null for the requests without a body, so those rows are skipped.
      if (auto b = std::dynamic_pointer_cast<test::FakeSchemeBody>(req.body)) {
        EXPECT_EQ(b->reads, 0);
      }
    }
  }
  for (const SchemeResponse& r : answers->responses) {
    // A Range header does not lead to a partial answer: the status stays 200 and the body is the
    // complete page.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers, (Headers{{"Access-Control-Allow-Origin", kOrigin}, {"Content-Type", "text/html"}}));
    EXPECT_EQ(r.body, page());
  }
  const std::set<std::thread::id> mainOnly{std::this_thread::get_id()};
  // Equality with a one-element set shows two things: no other thread took part, and at least one
  // answer was recorded.
  EXPECT_EQ(std::set<std::thread::id>(answers->respondThreads.begin(), answers->respondThreads.end()), mainOnly);
  EXPECT_EQ(std::set<std::thread::id>(answers->releaseThreads.begin(), answers->releaseThreads.end()), mainOnly);
}

// An error has to take the same path as a page, because a request without any answer would leave
// its page waiting.
TEST(LocalContentHandler, FailuresAreAnsweredToo) {
  test::OwnedContentTable t;
  t.file("/app.js", "js");
  std::shared_ptr<const ContentStore> store = t.store();
  MainQueue main;
  auto answers = std::make_shared<test::ResponderLog>();
  WorkerPool pool(1);
  platform::SchemeHandler handler = makeLocalContentHandler(
      store, plainConfig(), pool, [&main](std::function<void()> task) { main.post(std::move(task)); });
  handler({"GET", "vantle://localhost/x/y.css", {}, nullptr}, std::make_unique<test::RecordingResponder>(answers));
  // Stops here on a timeout, so the index below is not applied to an empty list.
  ASSERT_TRUE(main.runUntil([&] { return answers->responses.size() == 1 && answers->live == 0; }));
  EXPECT_EQ(answers->responses[0].status, 500);
  EXPECT_EQ(answers->responses[0].body, "asset not found: x/y.css");
}

}  // namespace
}  // namespace ph::host
