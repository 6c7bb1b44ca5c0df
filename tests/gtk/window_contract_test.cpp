// The GTK window under the display server it runs on (X11 with a window
// manager, or Wayland, as GDK_BACKEND and the environment choose): full
// screen is the state the window manager or compositor confirms, and a move
// is only started for a button still held.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/gtk_platform.h"
#include "run_folder.h"

namespace ph::platform::gtk {
namespace {

using namespace std::chrono_literals;

// Runs the loop: `start` once it runs, then `check` every 20 ms until it
// answers true (the loop quits) or five seconds pass (a failure).
void runUntil(Platform& platform, const std::function<void()>& start, const std::function<bool()>& check,
              const char* what) {
  bool met = false;
  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::function<void()> poll = [&] {
    if (check()) {
      met = true;
      platform.quit();
    } else if (std::chrono::steady_clock::now() > deadline) {
      platform.quit();
    } else {
      platform.startTimer(20ms, poll);
    }
  };
  platform.run({[] {},
                [&] {
                  start();
                  poll();
                },
                nullptr});
  EXPECT_TRUE(met) << "timed out waiting for " << what;
}

// The window goes before the platform; its website data stays for the
// runner to remove (run_folder.h).
struct Shown {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<Window> window;
  ~Shown() {
    window.reset();
    platform.reset();
  }
};

// A 640x480 window with a blank web view, shown and at its size.
void showWindow(Shown& s) {
  auto created = createPlatform();
  if (!created) {
    ADD_FAILURE() << created.error().message;
    return;
  }
  s.platform = std::move(*created);
  WindowOptions options;
  options.title = "contract";
  options.innerSize = {640, 480};
  options.minInnerSize = LogicalSize{360, 300};
  WebViewOptions view;
  view.label = "main";
  view.url = "about:blank";
  if (std::string dir = runFolder(); !dir.empty()) {
    view.dataDirectory = dir + "/data";
    view.cacheDirectory = dir + "/cache";
  }
  auto window = s.platform->createWindow(options, {}, &view);
  if (!window) {
    ADD_FAILURE() << window.error().message;
    return;
  }
  s.window = std::move(*window);
  runUntil(
      *s.platform, [] {},
      [&] {
        return s.window->innerSize() == PhysicalSize{640, 480};
      },
      "the window shown");
}

TEST(GtkWindowContract, FullScreenIsTheStateTheCompositorConfirmsAndLeavingRestoresTheSize) {
  Shown s;
  showWindow(s);
  ASSERT_TRUE(s.window);
  Window& w = *s.window;
  EXPECT_FALSE(w.isFullscreen());
  GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  ASSERT_NE(monitor, nullptr);
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor, &screen);

  runUntil(
      *s.platform, [&] { w.setFullscreen(true); },
      [&] { return w.isFullscreen() && w.innerSize().width == uint32_t(screen.width); }, "full screen");
  // Without a menu bar the web view is the whole screen: no title bar is left.
  EXPECT_EQ(w.innerSize(), (PhysicalSize{uint32_t(screen.width), uint32_t(screen.height)}));

  runUntil(
      *s.platform, [&] { w.setFullscreen(false); },
      [&] {
        return !w.isFullscreen() && w.innerSize() == PhysicalSize{640, 480};
      },
      "full screen left");
}

TEST(GtkWindowContract, StartDraggingWithoutAHeldButtonStartsNoMove) {
  Shown s;
  showWindow(s);
  ASSERT_TRUE(s.window);
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // No press reached the web view and no button is down: a move started now
  // would take the pointer until the next release. Without a seat (a
  // headless compositor) there is no pointer to move with at all.
  s.window->startDragging();
  bool grabbed = pointer && gdk_display_device_is_grabbed(display, pointer);
  EXPECT_FALSE(grabbed);
  // The window lives on, at its size.
  runUntil(
      *s.platform, [] {},
      [&] {
        return s.window->innerSize() == PhysicalSize{640, 480};
      },
      "the window still there");
  EXPECT_FALSE(s.window->isFullscreen());
  EXPECT_FALSE(s.window->isMaximized());
}

}  // namespace
}  // namespace ph::platform::gtk
