// The GTK backend under a real display: an exception thrown by host code
// inside a loop callback (a posted task, a timer) never unwinds through
// GTK's C frames; it reaches the loop's failure handler and the loop goes
// on until it is told to quit.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"

namespace ph::platform::gtk {
namespace {

using namespace std::chrono_literals;

TEST(GtkFailureGuard, ExceptionsInLoopCallbacksReachTheFailureHandler) {
  auto created = createPlatform();
  ASSERT_TRUE(created) << created.error().message;
  Platform& platform = **created;
  std::vector<std::string> failures;
  bool afterwards = false;
  platform.run({
      [] {},
      [&] {
        platform.postToMain([] { throw std::runtime_error("thrown by a posted task"); });
        platform.startTimer(10ms, [] { throw 42; });
        platform.startTimer(50ms, [&] {
          afterwards = true;  // the loop still runs after both
          platform.quit();
        });
      },
      [&](const std::string& message) { failures.push_back(message); },
  });
  EXPECT_EQ(failures, (std::vector<std::string>{"thrown by a posted task", "unknown failure in a loop callback"}));
  EXPECT_TRUE(afterwards);
}

TEST(GtkFailureGuard, ACancelledTimerNeverFires) {
  auto created = createPlatform();
  ASSERT_TRUE(created);
  Platform& platform = **created;
  bool fired = false;
  platform.run({[] {},
                [&] {
                  TimerId timer = platform.startTimer(10ms, [&] { fired = true; });
                  platform.cancelTimer(timer);
                  platform.startTimer(60ms, [&] { platform.quit(); });
                },
                nullptr});
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace ph::platform::gtk
