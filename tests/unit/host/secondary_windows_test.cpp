// The windows pages open, carried out on the fake platform: which window a
// request makes, when it shows, what it shows, when it closes, and what the
// bridge may assume about who posted.
#include "host/window/secondary_windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/window/window_factory.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using Source = platform::NewWindowRequest::Source;
using Answer = platform::NewWindowAnswer::Kind;

// Stands in for the real loop: requestExit only records its code and quitNow does nothing, so a
// test can check how many exits were asked for and with which code.
struct CountExits : LoopControl {
  std::vector<int> codes;
  void requestExit(int code) override { codes.push_back(code); }
  void quitNow() override {}
};

// Members are constructed in declaration order and each is handed ones above it, so their order
// must stay: windows before hub and app, app before secondary. The hub's lambda captures this and
// looks web views up in windows.
struct SecondaryWindowsTest : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  EventHub hub{[this](const std::string& label) { return windows.findWebView(label); }};
  CountExits loop;
  AppLifecycle app{platform, windows, hub, loop, [](const std::string&) {}};
  NotificationCenter center{platform, windows};
  SecondaryWindows secondary{platform, windows, app};
  // Source of gesture numbers for ask(), which increments it first: the first request carries 1,
  // the next 2. A repeated number would count as the same press, and a press opens one window.
  std::uint64_t press = 0;

  void SetUp() override {
    // The factory lives only for this function. Its pointers are set before create() because the
    // main view, whose onNewWindow the tests call, comes out of that call.
    WindowFactory factory{platform, windows, app, "com.example.secondary", std::nullopt, {}};
    factory.secondaryWindows = &secondary;
    factory.notifications = &center;
    factory.productName = "Hall";
    WindowDefinition definition;
    definition.url.url = web::parseUrl("https://hall.example/").value();
    // A fatal failure here keeps the test body from running, so no test looks up "main" when its
    // window was not made.
    ASSERT_TRUE(factory.create(definition));
  }

  const platform::WebViewOptions& main() { return platform.webView("main")->options(); }

  // Plays the engine asking on behalf of the view named by from, each time with a fresh press of
  // the user. The referrer is the same list page whichever window asks, and the answer comes back
  // synchronously.
  platform::NewWindowAnswer ask(Source source, std::string url, std::string method = "GET",
                                const std::string& from = "main") {
    platform::NewWindowRequest r;
    r.source = source;
    r.url = std::move(url);
    r.method = std::move(method);
    r.referrer = "https://hall.example/list";
    r.userGesture = true;
    r.gesture = ++press;
    return platform.webView(from)->options().onNewWindow(r);
  }

  // Null when the registry holds no such label. Most callers dereference the result directly, so
  // they first assert that the window was opened. The cast holds because the fake platform makes
  // the windows.
  test::FakeWindow* windowOf(const std::string& label) {
    const WindowRecord* r = windows.find(label);
    return r ? static_cast<test::FakeWindow*>(r->window.get()) : nullptr;
  }
  const platform::WebViewOptions& viewOptions(const std::string& label) { return platform.webView(label)->options(); }
  // Asks only whether the navigation may start, with no form, no press and gesture 0. Neither the
  // view's address nor its load state changes; commit() does that.
  bool navigate(const std::string& label, const std::string& url) {
    return viewOptions(label).allowNavigation({url, "GET", false, false, false, 0});
  }
  // Plays a document arriving. The address is set before the callback runs, so code that reads the
  // view's address during onPageLoad sees the new document, not the previous one.
  void commit(const std::string& label, const std::string& url, bool secure = true) {
    platform.webView(label)->url = url;
    viewOptions(label).onPageLoad({platform::PageLoadEvent::Kind::Started, url, 200, secure});
  }
};

TEST_F(SecondaryWindowsTest, ALinkOfTheApplicationOpensAWindowOfTheClientWithItsReferrer) {
  platform::NewWindowAnswer answer = ask(Source::Link, "https://hall.example/doc/1");
  ASSERT_EQ(answer.kind, Answer::Opened);
  const platform::WebViewOptions& o = viewOptions("window-1");
  EXPECT_EQ(answer.view, platform.webView("window-1"));
  EXPECT_EQ(o.opener, nullptr);  // a link's window has no opener
  EXPECT_EQ(o.url, "https://hall.example/doc/1");
  EXPECT_EQ(o.referrer, "https://hall.example/list");
  EXPECT_TRUE(o.alertsWithoutWaiting);
  EXPECT_TRUE(windowOf("window-1")->options().visible);
  // Its title is its document's, with the product's name.
  ASSERT_TRUE(o.onTitleChanged);
  // A document title is joined to the product name with a separator; an empty one leaves the
  // product name alone, with no separator in front.
  o.onTitleChanged("Quarterly report");
  EXPECT_EQ(windowOf("window-1")->title(), "Quarterly report · Hall");
  o.onTitleChanged("");
  EXPECT_EQ(windowOf("window-1")->title(), "Hall");
  // Its own navigations are its own, to another site too; what cannot be
  // shown never replaces its page.
  EXPECT_TRUE(navigate("window-1", "https://elsewhere.example/"));
  EXPECT_FALSE(navigate("window-1", "ipc://localhost/x"));
}

// Unlike a link's window, one opened by script is tied to its opener and starts hidden. It is
// presented once, when the engine reports it ready.
TEST_F(SecondaryWindowsTest, WindowOpenOfTheApplicationGetsARelatedWindowShownOnceSetUp) {
  platform::NewWindowAnswer answer = ask(Source::Script, "https://hall.example/doc/2");
  ASSERT_EQ(answer.kind, Answer::Opened);
  const platform::WebViewOptions& o = viewOptions("window-1");
  EXPECT_EQ(o.opener, platform.webView("main"));
  EXPECT_FALSE(windowOf("window-1")->options().visible);
  EXPECT_EQ(windowOf("window-1")->presentCount, 0);
  o.onReadyToShow(false);
  EXPECT_EQ(windowOf("window-1")->presentCount, 1);
  EXPECT_TRUE(navigate("window-1", "https://hall.example/doc/2"));
  EXPECT_TRUE(platform.openedExternally.empty());
}

// An empty address says nothing about where the window will go, so being ready is not enough to
// show it. The first real address decides: the application's own shows it, another site's goes to
// the desktop's browser.
TEST_F(SecondaryWindowsTest, AWindowOpenedBlankFollowsTheRuleAtItsFirstNavigation) {
  // Filled in with the application's address: it shows.
  ASSERT_EQ(ask(Source::Script, "").kind, Answer::Opened);
  viewOptions("window-1").onReadyToShow(false);
  EXPECT_EQ(windowOf("window-1")->presentCount, 0);
  EXPECT_TRUE(navigate("window-1", "about:blank"));
  EXPECT_TRUE(navigate("window-1", "https://hall.example/export/1"));
  EXPECT_EQ(windowOf("window-1")->presentCount, 1);

  // Sent elsewhere: the desktop's browser gets the address, the window goes.
  ASSERT_EQ(ask(Source::Script, "").kind, Answer::Opened);
  EXPECT_FALSE(navigate("window-2", "https://files.example/export.pdf"));
  EXPECT_EQ(platform.openedExternally, (std::vector<std::string>{"https://files.example/export.pdf"}));
  // A close that begins inside one of the view's own callbacks is checked after posted work has
  // run. Closes through app.destroyWindow or app.requestClose are checked without this step.
  platform.runPosted();
  EXPECT_FALSE(windows.find("window-2"));
  EXPECT_EQ(windowOf("window-2"), nullptr);

  // Never sent anywhere (written into): it shows after a moment.
  ASSERT_EQ(ask(Source::Script, "").kind, Answer::Opened);
  // The label is window-3 although window-2 is gone: numbering goes on and a closed window's label
  // is not handed out again here.
  EXPECT_EQ(windowOf("window-3")->presentCount, 0);
  // Fires timers until none is left, so the test does not depend on how long the delay is. A timer
  // that kept rearming itself would never let this loop end.
  while (platform.fireNextTimer()) {
  }
  EXPECT_EQ(windowOf("window-3")->presentCount, 1);
}

TEST_F(SecondaryWindowsTest, APopupShowsAtOnceAndMayGoAnywhereOnTheWeb) {
  ASSERT_EQ(ask(Source::Script, "https://login.example/authorize").kind, Answer::Opened);
  // The argument says whether the engine made the window as a popup. True lets it stay on another
  // site; false, as for window-2 below, sends the same kind of address to the desktop's browser.
  viewOptions("window-1").onReadyToShow(true);
  EXPECT_EQ(windowOf("window-1")->presentCount, 1);
  EXPECT_TRUE(navigate("window-1", "https://login.example/authorize"));
  EXPECT_TRUE(platform.openedExternally.empty());
  // Where its password goes is shown; the callback on the application's origin is not marked.
  commit("window-1", "https://login.example/authorize");
  // The notice keeps scheme and host and drops the path; its flag is the secure value the load
  // reported. It is replaced at each commit and cleared on the application's origin.
  EXPECT_EQ(windowOf("window-1")->origin, (platform::OriginNotice{"https://login.example", true}));
  commit("window-1", "http://login.example/insecure", false);
  EXPECT_EQ(windowOf("window-1")->origin, (platform::OriginNotice{"http://login.example", false}));
  commit("window-1", "https://hall.example/callback?code=1");
  EXPECT_FALSE(windowOf("window-1")->origin);
  // What a page writes into an empty window may come from any frame.
  commit("window-1", "about:blank", false);
  EXPECT_EQ(windowOf("window-1")->origin, (platform::OriginNotice{"about:blank", false}));

  // Not a popup: the desktop's browser, and the window goes.
  ASSERT_EQ(ask(Source::Script, "https://docs.example/guide").kind, Answer::Opened);
  viewOptions("window-2").onReadyToShow(false);
  EXPECT_FALSE(navigate("window-2", "https://docs.example/guide"));
  // The list holds only this address, which also shows that the popup's login pages were never
  // handed to the desktop.
  EXPECT_EQ(platform.openedExternally, (std::vector<std::string>{"https://docs.example/guide"}));
  platform.runPosted();
  EXPECT_FALSE(windows.find("window-2"));
}

TEST_F(SecondaryWindowsTest, OnePressOneWindowAndABoundOnOpenWindows) {
  platform::NewWindowRequest r;
  r.source = Source::Script;
  r.url = "https://hall.example/doc/1";
  r.userGesture = false;
  EXPECT_EQ(main().onNewWindow(r).kind, Answer::Refused);  // no press, no window
  r.userGesture = true;
  r.gesture = 100;
  EXPECT_EQ(main().onNewWindow(r).kind, Answer::Opened);
  EXPECT_EQ(main().onNewWindow(r).kind, Answer::Refused);  // the same press again
  // Nine more windows join the one opened with gesture 100, which makes ten. ask() numbers its
  // presses from 1, so none of them collides with 100.
  for (int i = 1; i < 10; ++i) ASSERT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened) << i;
  EXPECT_EQ(secondary.labels().size(), 10u);
  // This request has a press of its own, so the refusal comes from the bound of ten and not from a
  // spent press.
  EXPECT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Refused);
  // Closing one makes room.
  ASSERT_TRUE(app.destroyWindow("window-3"));
  EXPECT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened);
}

TEST_F(SecondaryWindowsTest, AFormThatPostsIntoANewWindowOfTheApplicationLetsTheEngineMakeIt) {
  platform::NewWindowRequest r;
  r.source = Source::Form;
  r.url = "https://hall.example/export";
  r.method = "POST";
  r.userGesture = true;
  r.gesture = 7;
  // The engine has to make this window itself for the form's body to go along, so nothing is
  // created yet and labels() stays empty.
  EXPECT_EQ(main().onNewWindow(r).kind, Answer::EngineOpens);
  EXPECT_TRUE(secondary.labels().empty());
  r.approved = true;  // the engine's create, for that form
  // Same gesture 7 as before: the approved second request is the continuation of the first, so it
  // must not be refused as a repeated press.
  platform::NewWindowAnswer made = main().onNewWindow(r);
  ASSERT_EQ(made.kind, Answer::Opened);
  EXPECT_EQ(viewOptions("window-1").opener, platform.webView("main"));
  // Elsewhere, a body goes nowhere.
  r.url = "https://other.example/post";
  r.approved = false;
  // A new press, so that the refusal below can only come from the foreign address and not from
  // gesture 7 being used up.
  r.gesture = 8;
  EXPECT_EQ(main().onNewWindow(r).kind, Answer::Refused);
}

TEST_F(SecondaryWindowsTest, HeldWindowsShowNothingAndGoWithTheDocumentThatOpenedThem) {
  ASSERT_EQ(ask(Source::Script, "").kind, Answer::Opened);
  const platform::WebViewOptions& held = viewOptions("window-1");
  ASSERT_TRUE(held.onNotification);
  // The window was opened blank and never shown, so it is still held; its notification is turned
  // down and nothing reaches the desktop.
  EXPECT_FALSE(held.onNotification({1, "t", "b", "", "https://hall.example/"}));
  EXPECT_TRUE(platform.onDesktop.empty());
  // A shown one's notifications take the client's one path.
  ASSERT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened);
  EXPECT_TRUE(viewOptions("window-2").onNotification({2, "<b>t</b>", "b", "", "https://hall.example/doc/1"}));
  ASSERT_EQ(platform.onDesktop.size(), 1u);
  EXPECT_EQ(platform.onDesktop[0].title, "<b>t</b>");  // plain text: shown as written, never read as markup

  // A new document in main ends the one that opened window-1. Window-2 came from a link and is
  // already visible, so it survives the same commit.
  commit("main", "https://hall.example/next");
  platform.runPosted();
  EXPECT_FALSE(windows.find("window-1"));
  EXPECT_TRUE(windows.find("window-2"));  // shown windows stay, as in a browser
}

TEST_F(SecondaryWindowsTest, AWindowWhoseFirstLoadIsADownloadOrWhosePageClosesItGoes) {
  ASSERT_EQ(ask(Source::Link, "https://hall.example/files/a.csv").kind, Answer::Opened);
  std::string folder = testing::TempDir() + "secondary-downloads";
  platform.downloadDirectory = folder;
  ASSERT_TRUE(viewOptions("window-1").downloadDestination);
  // Nothing was committed in window-1, so the download is all it would ever have: the file gets a
  // destination and the empty window closes.
  EXPECT_TRUE(viewOptions("window-1").downloadDestination("a.csv"));
  platform.runPosted();
  EXPECT_FALSE(windows.find("window-1"));

  ASSERT_EQ(ask(Source::Script, "https://hall.example/doc/1").kind, Answer::Opened);
  // This commit makes the difference from window-1: with a document loaded, the download that
  // follows leaves the window open.
  commit("window-2", "https://hall.example/doc/1");
  viewOptions("window-2").downloadDestination("b.csv");  // a download of a loaded document
  platform.runPosted();
  ASSERT_TRUE(windows.find("window-2"));
  ASSERT_TRUE(viewOptions("window-2").onPageClose);
  viewOptions("window-2").onPageClose();  // window.close()
  platform.runPosted();
  EXPECT_FALSE(windows.find("window-2"));
  EXPECT_TRUE(loop.codes.empty());  // the main window stays
}

// A window is listed while two things hold: it descends from main through openers, and its current
// document is the application's. The steps below change one of these at a time.
TEST_F(SecondaryWindowsTest, PostedCallsCannotBeAttributedWhileARelatedWindowShowsTheApplication) {
  EXPECT_TRUE(secondary.sharedMessageSenders("main").empty());
  ASSERT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened);
  commit("window-1", "https://hall.example/doc/1");
  EXPECT_TRUE(secondary.sharedMessageSenders("main").empty());  // its own handler, and no bridge
  ASSERT_EQ(ask(Source::Script, "").kind, Answer::Opened);
  commit("window-2", "about:blank");
  EXPECT_TRUE(secondary.sharedMessageSenders("main").empty());
  commit("window-2", "https://hall.example/doc/2");
  EXPECT_EQ(secondary.sharedMessageSenders("main"), (std::vector<std::string>{"window-2"}));
  // A window it opened shares the same handler.
  ASSERT_EQ(ask(Source::Script, "https://hall.example/doc/3", "GET", "window-2").kind, Answer::Opened);
  commit("window-3", "https://hall.example/doc/3");
  EXPECT_EQ(secondary.sharedMessageSenders("main"), (std::vector<std::string>{"window-2", "window-3"}));
  // Leaving the application's origin takes window-2 off the list at once, yet window-3, which it
  // opened, stays because its own document has not changed.
  commit("window-2", "https://login.example/");
  EXPECT_EQ(secondary.sharedMessageSenders("main"), (std::vector<std::string>{"window-3"}));
}

TEST_F(SecondaryWindowsTest, ClosingTheMainWindowAsksEveryWindowsPageThenEndsTheProgramOnce) {
  ASSERT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened);
  ASSERT_EQ(ask(Source::Script, "https://hall.example/doc/2").kind, Answer::Opened);
  // Only this page holds its close back until confirmClose(); the other pages let theirs go
  // through when asked.
  platform.webView("window-2")->asksBeforeUnload = true;
  app.requestClose("main");
  EXPECT_EQ(platform.webView("main")->tryCloseCount, 1);
  EXPECT_EQ(platform.webView("window-1")->tryCloseCount, 1);
  ASSERT_EQ(platform.webView("window-2")->tryCloseCount, 1);
  EXPECT_TRUE(windows.find("main"));  // waiting for window-2's page
  platform.webView("window-2")->confirmClose();
  EXPECT_TRUE(windows.empty());
  // Exactly one entry, code 0: three windows close, but the exit is requested once.
  EXPECT_EQ(loop.codes, (std::vector<int>{0}));
}

// The counterpart of closing main: main's page is not even asked, and no exit is requested because
// its window remains.
TEST_F(SecondaryWindowsTest, ClosingASecondaryWindowAsksOnlyItsPageAndKeepsTheProgram) {
  ASSERT_EQ(ask(Source::Link, "https://hall.example/doc/1").kind, Answer::Opened);
  app.requestClose("window-1");
  EXPECT_EQ(platform.webView("main")->tryCloseCount, 0);
  EXPECT_FALSE(windows.find("window-1"));
  EXPECT_TRUE(loop.codes.empty());
}

}  // namespace
}  // namespace ph::host
