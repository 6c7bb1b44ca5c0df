#include "host/recovery/page_recovery.h"

#include <gtest/gtest.h>

#include "host/recovery/retry_schedule.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using namespace std::chrono_literals;
using K = platform::LoadFailure::Kind;

TEST(RetrySchedule, AFewSecondsGrowingToThirty) {
  const std::chrono::seconds expected[] = {2s, 4s, 8s, 16s, 30s, 30s, 30s};
  for (unsigned i = 0; i < std::size(expected); ++i) EXPECT_EQ(retryDelay(i), expected[i]) << i;
  EXPECT_EQ(retryDelay(1000), 30s);
}

struct Recovery : ::testing::Test {
  test::FakePlatform platform;
  std::unique_ptr<platform::Window> window;
  test::FakeWebView* view = nullptr;
  std::chrono::steady_clock::time_point now{};
  std::shared_ptr<PageRecovery> recovery;
  const std::string app = "https://hall.example/";

  void SetUp() override {
    window = std::move(platform.createWindow({}, {}).value());
    platform::WebViewOptions o;
    o.label = "main";
    o.url = app;
    ASSERT_TRUE(window->createWebView(o));
    view = platform.webView("main");
    recovery = PageRecovery::create(
        platform, [this] { return platform.webView("main"); }, app, [this] { return now; });
  }

  // The engine reports a failure; the client's page is shown from the loop.
  bool fail(platform::LoadFailure failure) {
    bool taken = recovery->loadFailed(failure);
    platform.runPosted();
    return taken;
  }
  // The page last shown commits, as the engine reports it.
  void commitShown() { recovery->documentCommitted(view->shownPages.back().url); }
  std::vector<std::chrono::milliseconds> timerDelays() const {
    std::vector<std::chrono::milliseconds> d;
    for (const auto& t : platform.timers) d.push_back(t.delay);
    return d;
  }
};

TEST_F(Recovery, AnUnreachableOriginGetsTheClientsPageAndIsRetriedWithBackOff) {
  ASSERT_TRUE(fail({K::ConnectionRefused, app, 0, "Connection refused"}));
  ASSERT_EQ(view->shownPages.size(), 1u);
  EXPECT_EQ(view->shownPages[0].url, app);
  EXPECT_NE(view->shownPages[0].html.find("PelorinHall"), std::string::npos);
  commitShown();
  EXPECT_TRUE(recovery->showingOwnPage());

  // Each failed try waits longer: 2 s, 4 s, 8 s ...
  for (auto delay : {2s, 4s, 8s, 16s, 30s, 30s}) {
    EXPECT_EQ(timerDelays(), std::vector<std::chrono::milliseconds>{delay});
    ASSERT_TRUE(platform.fireNextTimer());
    EXPECT_EQ(view->loads.back(), app);
    ASSERT_TRUE(fail({K::ConnectionRefused, app, 0, ""}));
    commitShown();
  }
  // The origin answers: the application's document commits, all is over.
  ASSERT_TRUE(platform.fireNextTimer());
  recovery->documentCommitted(app);
  EXPECT_FALSE(recovery->showingOwnPage());
  EXPECT_TRUE(platform.timers.empty());
  // A later failure starts again from the shortest delay.
  ASSERT_TRUE(fail({K::Timeout, app, 0, ""}));
  EXPECT_EQ(timerDelays(), std::vector<std::chrono::milliseconds>{2s});
}

TEST_F(Recovery, ANetworkChangeRetriesAtOnceAndOnlyOnce) {
  ASSERT_TRUE(fail({K::NameResolution, app, 0, ""}));
  commitShown();
  ASSERT_EQ(platform.networkWatchers.size(), 1u);  // watched from the first page on
  platform.networkChanged(false);
  EXPECT_TRUE(view->loads.empty());  // nothing to reach yet
  platform.networkChanged(true);
  platform.networkChanged(true);  // a burst of changes: one try under way is enough
  EXPECT_EQ(view->loads, std::vector<std::string>{app});
  EXPECT_TRUE(platform.timers.empty());  // the try replaces the pending one
}

TEST_F(Recovery, HttpErrorsCountOnlyForTheFirstDocumentOrWhileThePageShows) {
  // The first document answers 503: the client's page.
  EXPECT_TRUE(fail({K::HttpStatus, app, 503, "HTTP 503"}));
  commitShown();
  EXPECT_NE(view->shownPages.back().html.find("503"), std::string::npos);
  // A retry answered with 502 or 429 keeps it, and the retries go on.
  for (int status : {502, 429}) {
    ASSERT_TRUE(platform.fireNextTimer());
    EXPECT_TRUE(fail({K::HttpStatus, app, status, "HTTP " + std::to_string(status)})) << status;
    commitShown();
    EXPECT_EQ(platform.timers.size(), 1u) << status;
  }
  // A retry answered with the application's own 403 page shows that page.
  ASSERT_TRUE(platform.fireNextTimer());
  EXPECT_FALSE(recovery->loadFailed({K::HttpStatus, app, 403, "HTTP 403"}));
  recovery->documentCommitted(app, 403);
  EXPECT_FALSE(recovery->showingOwnPage());
  EXPECT_TRUE(platform.timers.empty());
  // Once the application is there, its error pages are its own.
  EXPECT_FALSE(recovery->loadFailed({K::HttpStatus, app + "missing", 404, "HTTP 404"}));
  EXPECT_FALSE(recovery->loadFailed({K::HttpStatus, app, 500, "HTTP 500"}));
  // But the network failing on a later navigation still gets the page.
  EXPECT_TRUE(recovery->loadFailed({K::ConnectionLost, app + "x", 0, ""}));
}

TEST_F(Recovery, OnTheFirstDocumentOnlyServerTroubleGetsTheClientsPage) {
  // Server errors and "come back later" get the client's page and its
  // retries; any other 4xx is the application's own answer (a 403 "ask your
  // administrator"), and 401 and 407 are the engine's authentication dialog.
  const struct {
    int status;
    bool clientsPage;
  } cases[] = {{400, false}, {401, false}, {403, false}, {404, false}, {407, false}, {408, true},
               {410, false}, {418, false}, {429, true},  {451, false}, {499, false}, {500, true},
               {502, true},  {503, true},  {504, true},  {599, true}};
  for (const auto& c : cases) {
    auto first = PageRecovery::create(
        platform, [this] { return platform.webView("main"); }, app, [this] { return now; });
    EXPECT_EQ(first->loadFailed({K::HttpStatus, app, c.status, "HTTP " + std::to_string(c.status)}), c.clientsPage)
        << c.status;
  }
}

TEST_F(Recovery, ACertificateFailureExplainsItselfAndOffersNoWayPast) {
  ASSERT_TRUE(fail({K::Certificate, app, 0, "the certificate's issuer is not trusted"}));
  const std::string& html = view->shownPages.back().html;
  EXPECT_NE(html.find("证书"), std::string::npos);
  EXPECT_NE(html.find("certificate"), std::string::npos);
  // The only link is Retry, to the same address.
  EXPECT_EQ(html.find("continue"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://hall.example/\""), std::string::npos);
}

TEST_F(Recovery, TheRetryLinkIsCarriedOutAsARetryOfTheFailedAddress) {
  using Nav = platform::NavigationRequest;
  // Nothing is taken before the client's page shows.
  EXPECT_FALSE(recovery->takesNavigation(Nav{app, "GET", true}));
  ASSERT_TRUE(fail({K::Certificate, app, 0, "the certificate's issuer is not trusted"}));
  EXPECT_FALSE(recovery->takesNavigation(Nav{app, "GET", true}));  // still loading in place
  commitShown();
  // The engine's own loads of the address (the retries) and other links go ahead.
  EXPECT_FALSE(recovery->takesNavigation(Nav{app, "GET", false}));
  EXPECT_FALSE(recovery->takesNavigation(Nav{app + "other", "GET", true}));
  // The user's click on Retry: refused as a navigation, loaded as a retry.
  EXPECT_TRUE(recovery->takesNavigation(Nav{app, "GET", true}));
  EXPECT_TRUE(view->loads.empty());
  platform.runPosted();
  EXPECT_EQ(view->loads, std::vector<std::string>{app});
  EXPECT_TRUE(platform.timers.empty());  // the try replaces the pending one
  // A second click while that try is under way starts no other.
  EXPECT_TRUE(recovery->takesNavigation(Nav{app, "GET", true}));
  platform.runPosted();
  EXPECT_EQ(view->loads.size(), 1u);
  // Once the application's document is there, its links are its own.
  recovery->documentCommitted(app);
  EXPECT_FALSE(recovery->takesNavigation(Nav{app, "GET", true}));
}

TEST_F(Recovery, ARetryThatCommitsAnEmptyDocumentCountsAsFailed) {
  ASSERT_TRUE(fail({K::Certificate, app, 0, "the certificate's issuer is not trusted"}));
  commitShown();
  ASSERT_TRUE(platform.fireNextTimer());
  ASSERT_EQ(view->loads, std::vector<std::string>{app});
  // The engine drops the retry and commits a document without a response.
  recovery->documentCommitted(app, 0);
  platform.runPosted();
  ASSERT_EQ(view->shownPages.size(), 2u);  // the client's page again
  commitShown();
  EXPECT_TRUE(recovery->showingOwnPage());
  EXPECT_EQ(timerDelays(), std::vector<std::chrono::milliseconds>{4s});  // and the retries go on
  // A document with a response ends it.
  ASSERT_TRUE(platform.fireNextTimer());
  recovery->documentCommitted(app, 200);
  EXPECT_FALSE(recovery->showingOwnPage());
  // Without a retry under way, a document without a response is the page's own business.
  recovery->documentCommitted("about:blank", 0);
  recovery->documentCommitted(app, 0);
  platform.runPosted();
  EXPECT_EQ(view->shownPages.size(), 2u);
}

TEST_F(Recovery, OneCrashReloadsRepeatedCrashesShowThePageWithoutRetrying) {
  recovery->documentCommitted(app);
  recovery->webProcessEnded(platform::WebProcessEnd::Crashed);
  EXPECT_EQ(view->reloadCount, 1);
  EXPECT_TRUE(view->shownPages.empty());
  recovery->documentCommitted(app);

  // Again a while later: a reload again.
  now += kRepeatedCrashWindow + 1s;
  recovery->webProcessEnded(platform::WebProcessEnd::Crashed);
  EXPECT_EQ(view->reloadCount, 2);

  // Again soon after: the client's page, which waits for the user.
  now += 5s;
  recovery->webProcessEnded(platform::WebProcessEnd::MemoryLimit);
  EXPECT_EQ(view->reloadCount, 2);
  ASSERT_EQ(view->shownPages.size(), 1u);
  EXPECT_EQ(view->shownPages[0].url, app);
  EXPECT_NE(view->shownPages[0].html.find("意外停止"), std::string::npos);
  EXPECT_EQ(view->shownPages[0].html.find("keeps trying"), std::string::npos);
  EXPECT_TRUE(platform.timers.empty());
  platform.networkChanged(true);
  EXPECT_TRUE(view->loads.empty());

  // A process ended on purpose (not a crash) changes nothing.
  recovery->webProcessEnded(platform::WebProcessEnd::Other);
  EXPECT_EQ(view->shownPages.size(), 1u);
  EXPECT_EQ(view->reloadCount, 2);
}

TEST_F(Recovery, APageThatStoppedRespondingGetsTheClientsPageAtOnce) {
  recovery->documentCommitted(app);
  recovery->webProcessEnded(platform::WebProcessEnd::Unresponsive);
  EXPECT_EQ(view->reloadCount, 0);  // it would most likely hang again
  ASSERT_EQ(view->shownPages.size(), 1u);
  EXPECT_EQ(view->shownPages[0].url, app);
  EXPECT_NE(view->shownPages[0].html.find("页面没有响应"), std::string::npos);
  EXPECT_NE(view->shownPages[0].html.find("stopped responding"), std::string::npos);
  EXPECT_EQ(view->shownPages[0].html.find("keeps trying"), std::string::npos);
  EXPECT_TRUE(platform.timers.empty());
}

TEST_F(Recovery, AnotherSitesFailureSpeaksOfThatPage) {
  ASSERT_TRUE(fail({K::NameResolution, "https://elsewhere.example/a", 0, ""}));
  const std::string& html = view->shownPages.back().html;
  EXPECT_NE(html.find("无法打开此页面"), std::string::npos);
  EXPECT_NE(html.find("elsewhere.example"), std::string::npos);
  EXPECT_EQ(html.find("无法连接到 PelorinHall"), std::string::npos);
}

TEST_F(Recovery, NothingHappensOnceTheWebViewIsGone) {
  ASSERT_TRUE(recovery->loadFailed({K::ConnectionRefused, app, 0, ""}));
  window.reset();
  platform.runPosted();
  EXPECT_TRUE(platform.timers.empty());
  recovery->webProcessEnded(platform::WebProcessEnd::Crashed);
}

TEST(UnreachablePage, TextsAreEscapedAndEveryPlaceholderFilled) {
  PageProblem problem;
  problem.failure = {K::Other, "https://hall.example/?q=<script>&x=\"1\"", 0, "bad <b>answer</b>"};
  std::string html = unreachablePage(problem, true);
  EXPECT_EQ(html.find("{{"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://hall.example/?q=&lt;script&gt;&amp;x=&quot;1&quot;\""), std::string::npos);
  EXPECT_NE(html.find("bad &lt;b&gt;answer&lt;/b&gt;"), std::string::npos);
  // Chinese first, English beneath.
  EXPECT_LT(html.find("无法连接到 PelorinHall"), html.find("PelorinHall cannot be reached", html.find("<h1")));
  // No script of its own, nothing loaded from anywhere.
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(htmlEscape("a&b<c>'\""), "a&amp;b&lt;c&gt;&#39;&quot;");
}

TEST(UnreachablePage, EachKindSaysWhatHappened) {
  const struct {
    K kind;
    const char* zh;
    const char* en;
  } cases[] = {{K::NameResolution, "找不到服务器", "could not be found"},
               {K::ConnectionRefused, "拒绝了连接", "refused the connection"},
               {K::ConnectionLost, "意外中断", "was interrupted"},
               {K::Unreachable, "无法访问网络", "cannot be reached"},
               {K::Timeout, "没有响应", "took too long"},
               {K::Certificate, "安全证书", "certificate of the server"},
               {K::HttpStatus, "错误 502", "(error 502)"},
               {K::Other, "无法从服务器", "could not be loaded"}};
  for (const auto& c : cases) {
    PageProblem problem;
    problem.failure = {c.kind, "https://hall.example/", 502, ""};
    std::string html = unreachablePage(problem, true);
    EXPECT_NE(html.find(c.zh), std::string::npos) << c.zh;
    EXPECT_NE(html.find(c.en), std::string::npos) << c.en;
    // Only a certificate that failed verification speaks of certificates
    // and of someone intercepting the connection.
    bool certificate = c.kind == K::Certificate;
    EXPECT_EQ(html.find("证书") != std::string::npos, certificate) << c.zh;
    EXPECT_EQ(html.find("intercepting") != std::string::npos, certificate) << c.en;
  }
}

}  // namespace
}  // namespace ph::host
