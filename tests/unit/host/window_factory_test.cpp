// Window creation on the fake platform: the questions the backend asks of a
// new web view (may this navigation go ahead, is this permission granted,
// what does a new-window request open) are answered by the host's policies,
// as the web view's options carry them.
#include "host/window/window_factory.h"

#include "host/window/secondary_windows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"

namespace ph::host {
namespace {

// The lifecycle object needs a loop to report to, but no test here runs one, so both exit calls do
// nothing.
struct NoExit : LoopControl {
  void requestExit(int) override {}
  void quitNow() override {}
};

// Members are built in the order they are declared and destroyed in reverse. The lifecycle object
// is handed the platform, registry, hub and loop, so it has to stay last. The hub's lambda looks a
// label up in the registry at the time of the call, so windows created later are found too.
struct WindowFactoryTest : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  EventHub hub{[this](const std::string& label) { return windows.findWebView(label); }};
  NoExit loop;
  AppLifecycle app{platform, windows, hub, loop, [](const std::string&) {}};

  // Creates the "main" window on https://hall.example/ with both of the web
  // view's own schemes, and returns its web view's options.
  const platform::WebViewOptions& createMain(NotificationCenter* notifications = nullptr) {
    // The factory is local and gone when this returns, while the tests go on calling the callbacks
    // held in the returned options. Whatever those callbacks use must therefore outlive the
    // factory.
    WindowFactory factory{platform, windows, app, "com.example.factory", std::nullopt, {}};
    factory.notifications = notifications;
    // The handler drops the responder without answering: no test here loads a page, the schemes
    // only have to be present.
    auto noAnswer = [](platform::SchemeRequest, std::unique_ptr<platform::SchemeResponder>) {};
    factory.services.localContentScheme = [noAnswer](const std::string&) { return noAnswer; };
    factory.services.ipcScheme = [noAnswer](const std::string&) { return noAnswer; };
    WindowDefinition definition;
    definition.url.url = web::parseUrl("https://hall.example/").value();
    auto created = factory.create(definition);
    EXPECT_TRUE(created) << created.error().message;
    // No label was set in the definition, so this lookup also relies on the default label being
    // "main".
    test::FakeWebView* view = platform.webView("main");
    // A fatal gtest assertion needs a function returning void, and this one returns a reference,
    // so a missing view ends the process instead of being dereferenced.
    if (!view) std::abort();
    return view->options();
  }
};

TEST_F(WindowFactoryTest, NavigationIsDecidedByTheNavigationPolicy) {
  const platform::WebViewOptions& o = createMain();
  ASSERT_TRUE(o.allowNavigation);
  const struct {
    const char* url;
    const char* method;
    bool allowed;
  } cases[] = {
      {"https://hall.example/next", "GET", true},
      {"https://hall.example/form", "POST", true},
      {"vantle://localhost/index.html", "GET", true},
      {"vantle://localhost/index.html", "POST", false},  // no body to the web view's own schemes
      {"ipc://localhost/plugin", "POST", false},
  };
  // The two vantle rows differ in the method alone, so it is the method and not the address that
  // turns the answer to a refusal.
  for (const auto& c : cases) EXPECT_EQ(o.allowNavigation({c.url, c.method}), c.allowed) << c.method << " " << c.url;
}

TEST_F(WindowFactoryTest, PermissionsAreDecidedAgainstTheWindowsStartUrl) {
  const platform::WebViewOptions& o = createMain();
  ASSERT_TRUE(o.allowPermission);
  using Kind = platform::PermissionRequest::Kind;
  const struct {
    Kind kind;
    const char* document;
    bool allowed;
  } cases[] = {
      {Kind::UserMedia, "https://hall.example/call", true},
      {Kind::UserMedia, "vantle://localhost/index.html", true},
      {Kind::UserMedia, "https://elsewhere.example/", false},
      {Kind::Other, "https://hall.example/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(o.allowPermission({c.kind, c.document}), c.allowed) << c.document;
}

TEST_F(WindowFactoryTest, NotificationsAreTheApplicationsOwnAndGoWithTheirDocument) {
  // The options' callbacks reach the center after the factory is gone, so it has to live until the
  // end of the test.
  NotificationCenter center{platform, windows};
  const platform::WebViewOptions& o = createMain(&center);
  // The engine is told the origins that may notify; every frame of another
  // origin reads "denied" through a script of its own.
  EXPECT_EQ(o.notificationOrigins, (std::vector<std::string>{"https://hall.example", "vantle://localhost"}));
  ASSERT_FALSE(o.scripts.empty());
  // The notification script is expected to come last. Adding another script after it in the
  // factory would make the checks below look at the wrong one.
  const platform::UserScript& script = o.scripts.back();
  EXPECT_FALSE(script.mainFrameOnly);
  EXPECT_NE(script.source.find(R"(JSON.parse('["https://hall.example","vantle://localhost"]'))"), std::string::npos);
  EXPECT_NE(script.source.find("'denied'"), std::string::npos);
  // No placeholder may be left in the script once the origin list has been filled in.
  EXPECT_EQ(script.source.find("__TEMPLATE_"), std::string::npos);
  using Kind = platform::PermissionRequest::Kind;
  EXPECT_TRUE(o.allowPermission({Kind::Notifications, "https://hall.example/inbox"}));
  EXPECT_FALSE(o.allowPermission({Kind::Notifications, "https://elsewhere.example/"}));

  ASSERT_TRUE(o.onNotification && o.onNotificationClosed && o.onPageLoad && o.onWebProcessEnded);
  EXPECT_TRUE(o.onNotification({1, "t", "b", "", "https://hall.example/inbox"}));
  EXPECT_FALSE(o.onNotification({2, "t", "b", "", "https://elsewhere.example/"}));
  // Two requests were made and one is shown: the refused one from elsewhere.example must leave
  // nothing on the desktop.
  EXPECT_EQ(platform.onDesktop.size(), 1u);
  // A new document (reload, navigation) takes them off the desktop.
  o.onPageLoad({platform::PageLoadEvent::Kind::Finished, "https://hall.example/inbox"});
  // The end of a load keeps the notification; only the start of the next load clears it.
  EXPECT_EQ(platform.onDesktop.size(), 1u);
  o.onPageLoad({platform::PageLoadEvent::Kind::Started, "https://hall.example/inbox"});
  EXPECT_TRUE(platform.onDesktop.empty());
  // So does the end of the web process.
  EXPECT_TRUE(o.onNotification({3, "t", "b", "", "https://hall.example/inbox"}));
  o.onWebProcessEnded(platform::WebProcessEnd::Crashed);
  EXPECT_TRUE(platform.onDesktop.empty());

  // A finished download is told on the desktop.
  ASSERT_TRUE(o.onDownloadEnded);
  o.onDownloadEnded({platform::DownloadEnd::Kind::Finished, "/home/u/Downloads/a.txt", ""});
  // The crash above emptied the desktop, so the single entry counted here is the download's. Its
  // body is the file name without the folder.
  ASSERT_EQ(platform.onDesktop.size(), 1u);
  EXPECT_EQ(platform.onDesktop.front().body, "a.txt");
}

TEST_F(WindowFactoryTest, WithoutANotificationCenterNothingIsTaken) {
  // No center is passed, so the callbacks that would need one stay unset, the one for finished
  // downloads included.
  const platform::WebViewOptions& o = createMain();
  EXPECT_TRUE(o.notificationOrigins.empty());
  EXPECT_FALSE(o.onNotification);
  EXPECT_FALSE(o.onDownloadEnded);
}

TEST_F(WindowFactoryTest, WithoutSecondaryWindowsEveryNewWindowRequestIsRefused) {
  // createMain sets no secondary windows, and an unset callback is how the options express the
  // refusal.
  const platform::WebViewOptions& o = createMain();
  EXPECT_FALSE(o.onNewWindow);
}

TEST_F(WindowFactoryTest, TheWindowsPagesOpenWindowsOfTheClientAndTheMainWindowGetsTheBridgeForItsOriginsOnly) {
  SecondaryWindows secondary{platform, windows, app};
  std::vector<std::string> scriptOrigins;
  WindowFactory factory{platform, windows, app, "com.example.factory", std::nullopt, {}};
  factory.secondaryWindows = &secondary;
  factory.productName = "Hall";
  // The third argument is the list of origins that get the page scripts. It is copied out during
  // create and compared afterwards.
  factory.services.pageScripts = [&](const std::string&, const std::string&, const std::vector<std::string>& o) {
    scriptOrigins = o;
    return std::vector<platform::UserScript>{};
  };
  WindowDefinition definition;
  definition.url.url = web::parseUrl("https://hall.example/").value();
  ASSERT_TRUE(factory.create(definition));
  // The web view's own origin is in the list although this test, unlike createMain, sets no local
  // content scheme.
  EXPECT_EQ(scriptOrigins, (std::vector<std::string>{"https://hall.example", "vantle://localhost"}));
  const platform::WebViewOptions& o = platform.webView("main")->options();
  ASSERT_TRUE(o.onNewWindow);
  platform::NewWindowRequest link;
  link.url = "https://hall.example/doc/1";
  link.referrer = "https://hall.example/list";
  link.userGesture = true;
  link.gesture = 1;
  platform::NewWindowAnswer answer = o.onNewWindow(link);
  EXPECT_EQ(answer.kind, platform::NewWindowAnswer::Kind::Opened);
  // The first window opened by a page is labelled "window-1". The answer must carry that very
  // view, which the pointer comparison below checks.
  test::FakeWebView* opened = platform.webView("window-1");
  ASSERT_TRUE(opened);
  EXPECT_EQ(answer.view, opened);
  EXPECT_EQ(opened->options().url, "https://hall.example/doc/1");
  EXPECT_EQ(opened->options().referrer, "https://hall.example/list");
  ASSERT_TRUE(windows.find("window-1"));
  EXPECT_TRUE(windows.find("window-1")->secondary);

  // A document of another site in the main window is shown for what it is.
  o.onPageLoad({platform::PageLoadEvent::Kind::Started, "https://login.example/authorize?x", 200, true});
  // Window 0 is the main window, created first. The notice keeps the origin and drops the path and
  // query, and going back to the start origin removes it again.
  EXPECT_EQ(platform.window(0)->origin, (platform::OriginNotice{"https://login.example", true}));
  o.onPageLoad({platform::PageLoadEvent::Kind::Started, "https://hall.example/", 200, true});
  EXPECT_FALSE(platform.window(0)->origin);
}

TEST_F(WindowFactoryTest, TheWindowKeepsTheHistoryAndReloadKeysAndButtons) {
  const platform::WebViewOptions& o = createMain();
  test::FakeWebView* view = platform.webView("main");
  ASSERT_TRUE(view);
  ASSERT_TRUE(platform.window(0));
  const platform::WindowOptions& w = platform.window(0)->options();
  std::vector<std::string> keys;
  for (const auto& b : w.keyBindings) keys.push_back(b.accelerator);
  EXPECT_EQ(keys, (std::vector<std::string>{"<Alt>Left", "<Alt>Right", "F5", "<Shift>F5", "<Control>F5"}));
  // All five bindings run in the order listed: back, forward, one plain reload for F5, then a
  // fresh reload each for Shift and Control with F5. That gives two history steps, one reload and
  // two fresh reloads.
  for (const auto& b : w.keyBindings) b.activate();
  EXPECT_EQ(view->history,
            (std::vector<platform::HistoryStep>{platform::HistoryStep::Back, platform::HistoryStep::Forward}));
  EXPECT_EQ(view->reloadCount, 1);
  EXPECT_EQ(view->freshReloadCount, 2);
  ASSERT_TRUE(o.onHistoryButton);
  // The history button acts on the same view as the keys, so its step is the third in the list.
  o.onHistoryButton(platform::HistoryStep::Back);
  EXPECT_EQ(view->history.back(), platform::HistoryStep::Back);
  EXPECT_EQ(view->history.size(), 3u);
}

}  // namespace
}  // namespace ph::host
