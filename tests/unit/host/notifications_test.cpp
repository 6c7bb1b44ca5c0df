// Desktop notifications on the fake platform: which pages' notifications
// reach the desktop, how their texts are cleaned, how many and how fast, and
// what replaces, withdraws and activates them.
#include "host/desktop/notifications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/desktop/download_notices.h"
#include "host/desktop/notification_text.h"
#include "support/fake_platform.h"

namespace ph::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---- text ---------------------------------------------------------------------

TEST(NotificationText, TitlesAreOneLineOfPlainText) {
  const std::string hundred(100, 'x');
  const std::string longCjk = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "汉";
    return s;
  }();
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"New message", "New message"},
      {"  padded \t ", "padded"},
      {"two\nlines", "two lines"},
      {"crlf\r\nand\rcr", "crlf and cr"},
      {"many\n\n\n\tbreaks", "many breaks"},
      {"line\u2028sep\u2029para\u0085nel", "line sep para nel"},
      {std::string("bell\x07 nul") + '\0' + "x del\x7f", "bell nulx del"},
      {"c1 \u009b[31m csi", "c1 [31m csi"},
      {"bad \xff utf-8 \xe6\xb1", "bad \ufffd utf-8 \ufffd"},
      // No text that shows in another order than it is read.
      {"invoice \u202Egnp.exe", "invoice gnp.exe"},
      {"\u202A\u202B\u202C\u202D x \u2066\u2067\u2068\u2069", "x"},
      {"\u200F\u05D0 rtl marks stay", "\u200F\u05D0 rtl marks stay"},
      // Markup is text like any other here; the platform shows it as written.
      {"<b>bold</b> & co", "<b>bold</b> & co"},
      {hundred, hundred},
      {hundred + "y", std::string(99, 'x') + "\u2026"},
      {std::string(98, 'x') + "  tail", std::string(98, 'x') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(notificationTitle(c.in), c.out) << c.in;

  // Cut by characters, never inside one.
  const std::string cut = notificationTitle(longCjk);
  EXPECT_EQ(cut.size(), 99 * 3 + 3u);
  EXPECT_TRUE(cut.ends_with("汉\u2026"));
}

TEST(NotificationText, BodiesKeepTheirLinesWithinBounds) {
  std::string nine;
  for (int i = 1; i <= 9; ++i) nine += "line " + std::to_string(i) + "\n";
  std::string eight;
  for (int i = 1; i <= 8; ++i) eight += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"first\nsecond", "first\nsecond"},
      {"crlf\r\nand\rcr\u2028ls", "crlf\nand\ncr\nls"},
      {"tab\tbed", "tab bed"},
      {"\n\n  leading and trailing \n\n", "leading and trailing"},
      {"esc \x1b[2J gone", "esc [2J gone"},
      {"report\u2067fdp.exe\u2069 attached", "reportfdp.exe attached"},
      {"<b>x</b><a href=\"https://example.invalid\">y</a>", "<b>x</b><a href=\"https://example.invalid\">y</a>"},
      {eight, eight},
      {nine, eight + "\u2026"},
      {eight + "\n\n\n   \n", eight},  // only blank lines went
      {std::string(400, 'b'), std::string(400, 'b')},
      {std::string(401, 'b'), std::string(399, 'b') + "\u2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(notificationBody(c.in), c.out) << c.in;
}

// ---- the center -------------------------------------------------------------------

constexpr const char* kApp = "https://hall.example/";

struct NotificationCenterTest : ::testing::Test {
  test::FakePlatform platform;
  WindowRegistry windows;
  Clock::time_point now{};
  NotificationCenter center{platform, windows, {}, [this] { return now; }};

  void SetUp() override {
    addWindow("main");
    center.start();
  }

  void addWindow(const std::string& label) {
    platform::WebViewOptions view;
    view.label = label;
    view.url = kApp;
    auto window = platform.createWindow({}, {}, &view);
    ASSERT_TRUE(window);
    windows.add(label, std::move(window.value()));
    windows.setWebViewLabel(label, label);
  }

  test::FakeWebView& view(const std::string& label = "main") { return *platform.webView(label); }
  test::FakeWindow& window(std::size_t n = 0) { return *platform.window(n); }

  bool show(uint64_t id, std::string tag = "", std::string label = "main",
            std::string document = "https://hall.example/inbox") {
    return center.pageShows(label, kApp,
                            {id, "title " + std::to_string(id), "body " + std::to_string(id), tag, document});
  }

  std::vector<std::string> titlesOnDesktop() const {
    std::vector<std::string> titles;
    for (const auto& n : platform.onDesktop) titles.push_back(n.title);
    return titles;
  }
};

TEST_F(NotificationCenterTest, OnlyTheApplicationsOwnDocumentsNotify) {
  const struct {
    const char* document;
    bool shown;
  } cases[] = {
      {"https://hall.example/inbox", true},
      {"https://hall.example:443/x?y#z", true},
      {"vantle://localhost/index.html", true},
      // Another site the window was taken to, however close.
      {"https://elsewhere.example/", false},
      {"http://hall.example/", false},
      {"https://hall.example:8443/", false},
      {"https://sub.hall.example/", false},
      // Nothing committed yet, or an opaque origin.
      {"", false},
      {"about:blank", false},
      {"data:text/html,x", false},
  };
  uint64_t id = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(show(++id, "", "main", c.document), c.shown) << c.document;
    now += 10s;  // never the rate
  }
  EXPECT_EQ(platform.notificationsSent.size(), 3u);
}

TEST_F(NotificationCenterTest, ThePlatformGetsCleanedTextUnderAnIdOfItsOwn) {
  ASSERT_TRUE(center.pageShows("main", kApp, {7, "A\ttitle\n", "line\r\nnext\x01", "", "https://hall.example/"}));
  ASSERT_EQ(platform.notificationsSent.size(), 1u);
  const auto& sent = platform.notificationsSent.front();
  EXPECT_EQ(sent.title, "A title");
  EXPECT_EQ(sent.body, "line\nnext");
  EXPECT_TRUE(sent.buttons.empty());
  EXPECT_FALSE(sent.id.empty());
  EXPECT_EQ(center.shownIds(), std::vector<std::string>{sent.id});
}

TEST_F(NotificationCenterTest, AtMostAHandfulAreShownTheOldestGoing) {
  for (uint64_t id = 1; id <= 8; ++id) {
    ASSERT_TRUE(show(id));
    now += 2s;  // slower than the rate
  }
  EXPECT_EQ(titlesOnDesktop(), (std::vector<std::string>{"title 4", "title 5", "title 6", "title 7", "title 8"}));
  EXPECT_EQ(platform.notificationsWithdrawn.size(), 3u);
  // Their pages learn that they closed.
  EXPECT_EQ(view().closedNotifications, (std::vector<uint64_t>{1, 2, 3}));
}

TEST_F(NotificationCenterTest, ALoopOfAThousandShowsABurstThenOneASecond) {
  int shown = 0;
  for (uint64_t id = 1; id <= 1000; ++id) shown += show(id) ? 1 : 0;
  EXPECT_EQ(shown, 5);
  EXPECT_EQ(platform.notificationsSent.size(), 5u);
  EXPECT_EQ(platform.onDesktop.size(), 5u);
  // Refused ones are closed for the page by the platform (the false answer),
  // not by a second message from here.
  EXPECT_TRUE(view().closedNotifications.empty());

  const struct {
    std::chrono::milliseconds at;
    bool admitted;
  } steps[] = {{999ms, false}, {1000ms, true}, {1500ms, false}, {1999ms, false}, {2000ms, true}, {2001ms, false}};
  const Clock::time_point start = now;
  uint64_t id = 1000;
  for (const auto& step : steps) {
    now = start + step.at;
    EXPECT_EQ(show(++id), step.admitted) << step.at.count() << " ms";
  }
  EXPECT_EQ(platform.onDesktop.size(), 5u);

  // After a quiet spell the whole burst is there again, and no more.
  now = start + 60s;
  shown = 0;
  for (int i = 0; i < 20; ++i) shown += show(++id) ? 1 : 0;
  EXPECT_EQ(shown, 5);
  EXPECT_EQ(platform.onDesktop.size(), 5u);
}

TEST_F(NotificationCenterTest, TheSameTagReplacesInPlace) {
  ASSERT_TRUE(show(1, "chat"));
  now += 2s;
  ASSERT_TRUE(show(2, "other"));
  now += 2s;
  const std::string chatId = platform.notificationsSent.front().id;

  // The engine closes the older one, then shows the newer, in one turn.
  center.pageClosed("main", 1);
  ASSERT_TRUE(show(3, "chat"));
  platform.runPosted();
  EXPECT_EQ(platform.notificationsSent.back().id, chatId);
  EXPECT_TRUE(platform.notificationsWithdrawn.empty());
  EXPECT_EQ(titlesOnDesktop(), (std::vector<std::string>{"title 3", "title 2"}));
  EXPECT_TRUE(view().closedNotifications.empty());

  // Without the engine's close the page is told the older one closed.
  now += 2s;
  ASSERT_TRUE(show(4, "chat"));
  EXPECT_EQ(platform.notificationsSent.back().id, chatId);
  EXPECT_EQ(view().closedNotifications, std::vector<uint64_t>{3});
  EXPECT_EQ(platform.onDesktop.size(), 2u);
}

TEST_F(NotificationCenterTest, TagsReplaceOnlyWithinOneWebViewAndNeverWhenEmpty) {
  addWindow("second");
  ASSERT_TRUE(show(1, "t", "main"));
  ASSERT_TRUE(show(2, "t", "second"));
  ASSERT_TRUE(show(3, "", "main"));
  ASSERT_TRUE(show(4, "", "main"));
  EXPECT_EQ(platform.onDesktop.size(), 4u);
  EXPECT_TRUE(platform.notificationsWithdrawn.empty());
}

TEST_F(NotificationCenterTest, CloseWithdrawsOnceTheTurnIsOver) {
  ASSERT_TRUE(show(1));
  ASSERT_TRUE(show(2));
  center.pageClosed("main", 1);
  center.pageClosed("main", 1);   // twice: once is enough
  center.pageClosed("main", 99);  // unknown
  EXPECT_TRUE(platform.notificationsWithdrawn.empty());
  platform.runPosted();
  EXPECT_EQ(titlesOnDesktop(), std::vector<std::string>{"title 2"});
  EXPECT_EQ(platform.notificationsWithdrawn.size(), 1u);
  EXPECT_TRUE(view().closedNotifications.empty());  // the page closed it itself
}

TEST_F(NotificationCenterTest, ADocumentThatWentAwayTakesItsNotificationsAlong) {
  addWindow("second");
  ASSERT_TRUE(show(1, "", "main"));
  ASSERT_TRUE(show(2, "", "second"));
  ASSERT_TRUE(show(3, "", "main"));
  center.documentGone("main");
  EXPECT_EQ(titlesOnDesktop(), std::vector<std::string>{"title 2"});
  EXPECT_TRUE(view().closedNotifications.empty());
  center.documentGone("main");  // nothing left
  EXPECT_EQ(platform.notificationsWithdrawn.size(), 2u);
}

TEST_F(NotificationCenterTest, AClickBringsTheWindowForwardAndFiresThePagesClick) {
  ASSERT_TRUE(show(1));
  ASSERT_TRUE(show(2));
  const std::string first = platform.notificationsSent.front().id;
  platform.activateNotification(first);
  EXPECT_EQ(window().presentCount, 1);
  EXPECT_EQ(view().clickedNotifications, std::vector<uint64_t>{1});
  // The desktop dismissed it: gone here and for the page.
  EXPECT_EQ(view().closedNotifications, std::vector<uint64_t>{1});
  EXPECT_EQ(titlesOnDesktop(), std::vector<std::string>{"title 2"});

  // An id that is not (or no longer) shown does nothing.
  platform.activateNotification(first);
  platform.activateNotification("page-12345");
  EXPECT_EQ(window().presentCount, 1);
  EXPECT_EQ(view().clickedNotifications.size(), 1u);
}

TEST_F(NotificationCenterTest, AClickOnANotificationOfAClosedWindowDoesNothingMore) {
  ASSERT_TRUE(show(1));
  windows.remove("main");
  platform.activateNotification(platform.notificationsSent.front().id);
  EXPECT_TRUE(platform.onDesktop.empty());
}

// ---- download notices ---------------------------------------------------------------

TEST_F(NotificationCenterTest, AFinishedDownloadNamesTheFileAndOffersOpenAndShowInFolder) {
  int presented = 0;
  auto notice = downloadNotice({platform::DownloadEnd::Kind::Finished, "/home/u/下载/report (1).pdf", ""}, platform,
                               [&] { ++presented; });
  ASSERT_TRUE(notice);
  center.notify(*notice);
  ASSERT_EQ(platform.onDesktop.size(), 1u);
  const auto& shown = platform.onDesktop.front();
  EXPECT_EQ(shown.title, "下载完成 / Download finished");
  EXPECT_EQ(shown.body, "report (1).pdf");
  ASSERT_EQ(shown.buttons.size(), 2u);
  EXPECT_EQ(shown.buttons[0].label, "打开 / Open");
  EXPECT_EQ(shown.buttons[1].label, "在文件夹中显示 / Show in folder");

  platform.activateNotification(shown.id, shown.buttons[0].action);
  EXPECT_EQ(platform.openedFiles, std::vector<std::string>{"/home/u/下载/report (1).pdf"});
  EXPECT_TRUE(platform.onDesktop.empty());

  // Show in folder, and a click on the notice itself, show the file.
  for (const std::string& action : {std::string(kShowDownload), std::string()}) {
    center.notify(*notice);
    platform.activateNotification(platform.onDesktop.back().id, action);
  }
  EXPECT_EQ(platform.shownInFolder,
            (std::vector<std::string>{"/home/u/下载/report (1).pdf", "/home/u/下载/report (1).pdf"}));
  EXPECT_EQ(platform.openedFiles.size(), 1u);
  EXPECT_EQ(presented, 0);
}

TEST_F(NotificationCenterTest, AFailedDownloadSaysWhy) {
  using Kind = platform::DownloadEnd::Kind;
  const struct {
    Kind kind;
    std::string detail;
    std::string body;
  } cases[] = {
      {Kind::NetworkFailed, "Connection terminated unexpectedly", "a.zip\n网络连接中断 / The connection failed"},
      {Kind::DestinationFailed, "No space left on device", "a.zip\n无法保存文件 / The file could not be saved"},
      {Kind::Failed, "Something odd", "a.zip\nSomething odd"},
      {Kind::Failed, "", "a.zip\n未知错误 / Unknown error"},
  };
  int presented = 0;
  for (const auto& c : cases) {
    auto notice = downloadNotice({c.kind, "/d/a.zip", c.detail}, platform, [&] { ++presented; });
    ASSERT_TRUE(notice);
    now += 10s;
    center.notify(*notice);
    EXPECT_EQ(platform.notificationsSent.back().title, "下载失败 / Download failed");
    EXPECT_EQ(platform.notificationsSent.back().body, c.body);
    EXPECT_TRUE(platform.notificationsSent.back().buttons.empty());
  }
  platform.activateNotification(platform.onDesktop.back().id);
  EXPECT_EQ(presented, 1);
  EXPECT_TRUE(platform.openedFiles.empty());
  EXPECT_TRUE(platform.shownInFolder.empty());

  EXPECT_FALSE(downloadNotice({Kind::Cancelled, "/d/a.zip", ""}, platform, nullptr));
}

// A page's flood cannot silence the client's own notices (a finished
// download), nor the other way round; both count towards what is shown.
TEST_F(NotificationCenterTest, ClientNoticesHaveARateOfTheirOwnAndShareTheShownBound) {
  for (uint64_t id = 1; id <= 100; ++id) show(id);
  EXPECT_FALSE(show(101));  // the page's burst is spent
  for (int i = 0; i < 10; ++i) center.notify({"n" + std::to_string(i), "", {}, nullptr});
  EXPECT_EQ(platform.notificationsSent.size(), 10u);  // five of the page's, five notices
  EXPECT_EQ(platform.onDesktop.size(), 5u);
  EXPECT_EQ(titlesOnDesktop(), (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4"}));
  EXPECT_FALSE(show(102));
}

}  // namespace
}  // namespace ph::host
