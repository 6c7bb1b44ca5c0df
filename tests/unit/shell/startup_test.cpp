// The start-up sequence end to end on the fake platform: failure messages
// and status 101, the process set-up, the invoke key and the exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "bridge/bridge_types.h"
#include "shell/process_setup.h"
#include "shell/startup.h"
#include "support/fake_platform.h"
#include "web/z85.h"

namespace ph::shell {
namespace {

BuildInputs testInputs(std::string_view remoteUrl = "https://hall.example/") {
  BuildInputs inputs;
  inputs.remoteUrl = remoteUrl;
  static bridge::ResolvedGrants none;
  inputs.grants = &none;
  return inputs;
}

// Lends a platform that the test keeps, so it can be inspected after run().
class LentPlatform final : public platform::Platform {
 public:
  explicit LentPlatform(platform::Platform& p) : p_(p) {}
  bool isMainThread() const override { return p_.isMainThread(); }
  void postToMain(std::function<void()> task) override { p_.postToMain(std::move(task)); }
  void run(platform::LoopCallbacks callbacks) override { p_.run(std::move(callbacks)); }
  void quit() override { p_.quit(); }
  Result<std::unique_ptr<platform::Window>> createWindow(const platform::WindowOptions& o, platform::WindowCallbacks c,
                                                         const platform::WebViewOptions* w) override {
    return p_.createWindow(o, std::move(c), w);
  }
  void setMenuBar(std::vector<platform::MenuSection> menu) override { p_.setMenuBar(std::move(menu)); }
  void showAbout(const platform::AboutInfo& info) override { p_.showAbout(info); }
  bool webViewRuntimeAvailable() const override { return p_.webViewRuntimeAvailable(); }
  platform::InstanceRole claimInstance(const std::string& id, std::function<void()> activate) override {
    return p_.claimInstance(id, std::move(activate));
  }
  Result<void> lockWebsiteData(const std::string& directory) override { return p_.lockWebsiteData(directory); }
  platform::TimerId startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return p_.startTimer(delay, std::move(fire));
  }
  void cancelTimer(platform::TimerId timer) override { p_.cancelTimer(timer); }
  void watchNetwork(std::function<void(bool)> changed) override { p_.watchNetwork(std::move(changed)); }
  void openExternal(const std::string& url) override { p_.openExternal(url); }
  std::optional<std::string> userDownloadDirectory() const override { return p_.userDownloadDirectory(); }
  void setApplicationName(const std::string& name) override { p_.setApplicationName(name); }
  void showNotification(const platform::DesktopNotification& n) override { p_.showNotification(n); }
  void withdrawNotification(const std::string& id) override { p_.withdrawNotification(id); }
  void watchNotifications(std::function<void(const std::string&, const std::string&)> activated) override {
    p_.watchNotifications(std::move(activated));
  }
  void openFile(const std::string& path) override { p_.openFile(path); }
  void showInFolder(const std::string& path) override { p_.showInFolder(path); }

 private:
  platform::Platform& p_;
};

PlatformFactory fake(test::FakePlatform* kept = nullptr) {
  return [kept]() -> Result<std::unique_ptr<platform::Platform>> {
    if (kept) return std::unique_ptr<platform::Platform>(std::make_unique<LentPlatform>(*kept));
    return std::unique_ptr<platform::Platform>(std::make_unique<test::FakePlatform>());
  };
}

using StartupDeathTest = ::testing::Test;

TEST(StartupDeathTest, ContextBuilderFailureEndsWith101AndTheContextLine) {
  EXPECT_EXIT(run(fake(), [] { return testInputs("not a url"); }), ::testing::ExitedWithCode(101),
              "invalid window url(.|\n)*the generated Vantle `Context` panicked during creation");
}

TEST(StartupDeathTest, WindowCreationFailureNamesTheLabelRule) {
  auto inputs = [] {
    auto i = testInputs();
    i.customizeManifest = [](ApplicationManifest& m) { m.application.windows[0].label = "main window"; };
    return i;
  };
  EXPECT_EXIT(run(fake(), inputs), ::testing::ExitedWithCode(101),
              "Failed to setup app: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`\\.");
}

TEST(StartupDeathTest, RunOffTheMainThreadIsRefusedBeforeAnyWindow) {
  auto offMainThread = [] {
    std::thread t([] { run(fake(), [] { return testInputs(); }); });
    t.join();
    std::exit(0);
  };
  EXPECT_EXIT(offMainThread(), ::testing::ExitedWithCode(101),
              "On Linux, `EventLoop` must be created on the main thread!");
}

void closeStreamsThenSetUp() {
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  setUpProcess();
  struct stat in {};
  struct stat out {};
  struct stat null {};
  bool ok = fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 && stat("/dev/null", &null) == 0 &&
            in.st_rdev == null.st_rdev && out.st_rdev == null.st_rdev && write(STDOUT_FILENO, "x", 1) == 1;
  std::exit(ok ? 0 : 1);
}

TEST(StartupDeathTest, ClosedStandardStreamsPointAtDevNull) {
  EXPECT_EXIT(closeStreamsThenSetUp(), ::testing::ExitedWithCode(0), "");
}

void failWithStandardErrorOnABrokenPipe() {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  close(fds[0]);  // the reader has gone
  dup2(fds[1], STDERR_FILENO);
  run(fake(), [] { return testInputs("not a url"); });  // SIGPIPE is ignored: the write just fails
  std::exit(0);
}

TEST(StartupDeathTest, FailureReportToABrokenPipeStillEndsWith101) {
  EXPECT_EXIT(failWithStandardErrorOnABrokenPipe(), ::testing::ExitedWithCode(101), "");
}

TEST(StartupTest, ANoWindowProgramEndsWithStatusZeroWhenTheLoopEnds) {
  test::FakePlatform platform;
  auto inputs = [] {
    auto i = testInputs();
    i.customizeManifest = [](ApplicationManifest& m) { m.application.windows[0].create = false; };
    return i;
  };
  EXPECT_EQ(run(fake(&platform), inputs), 0);
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_EQ(platform.setMenuBarCount, 1);  // the menu bar exists without a window
  EXPECT_FALSE(platform.menuBar.empty());
}

TEST(StartupTest, ASecondStartHandsOverToTheFirstAndEndsWithZero) {
  test::FakePlatform platform;
  platform.instanceRole = platform::InstanceRole::Forwarded;
  EXPECT_EQ(run(fake(&platform), [] { return testInputs(); }), 0);
  EXPECT_FALSE(platform.claimedId.empty());
  // It never got as far as the loop, a window or the website data.
  EXPECT_EQ(platform.runCount, 0);
  EXPECT_TRUE(platform.windows.empty());
  EXPECT_TRUE(platform.lockedDirectories.empty());
}

void startWhileTheWebsiteDataIsLocked() {
  test::FakePlatform platform;
  platform.lockFailure = "its website data in /d is in use by process 42";
  run(fake(&platform), [] { return testInputs(); });
  std::exit(platform.windows.empty() ? 0 : 3);
}

TEST(StartupDeathTest, WebsiteDataInUseEndsBeforeAnyWindow) {
  EXPECT_EXIT(startWhileTheWebsiteDataIsLocked(), ::testing::ExitedWithCode(101),
              "Failed to setup app: PelorinHall is already running for this user: its website data in /d is in use "
              "by process 42");
}

TEST(InvokeKeyTest, TwentyZ85CharactersAndNewAtEveryDraw) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto key = bridge::InvokeKey::generate();
    ASSERT_TRUE(key.ok());
    ASSERT_EQ(key->text().size(), 20u);
    EXPECT_EQ(key->text().find_first_not_of(web::kZ85Alphabet), std::string::npos);
    seen.insert(key->text());
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace ph::shell
