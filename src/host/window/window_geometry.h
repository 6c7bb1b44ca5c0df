// The main window comes back as it was left: its content size (while it was
// neither maximized nor full screen), whether it was maximized and, where
// the display server tells a client its place (X11), its position, kept in
// the state folder ($XDG_STATE_HOME/<identifier>/window-geometry). The
// first start has the window definition's size, centred. Full screen is
// never restored. A saved geometry that fits no monitor any more is dropped;
// a file that is damaged or written by someone else never crashes the
// client or misplaces the window: what cannot be read is the first start.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ph::host {

// The window whose geometry is kept: the main window of the manifest.
inline constexpr std::string_view kMainWindowLabel = "main";

struct WindowGeometry {
  int width = 0;  // content, logical pixels
  int height = 0;
  bool maximized = false;
  std::optional<platform::LogicalPosition> position;  // the window's top left corner
  bool operator==(const WindowGeometry& o) const {
    return width == o.width && height == o.height && maximized == o.maximized &&
           position.has_value() == o.position.has_value() &&
           (!position || (position->x == o.position->x && position->y == o.position->y));
  }
};

// The file's text: "width W", "height H", "maximized 0|1" and, with a
// position, "x X" and "y Y", one a line.
std::string writeWindowGeometry(const WindowGeometry& geometry);
// The geometry of a file's text, or nullopt for anything but what
// writeWindowGeometry writes: unknown or repeated keys, numbers out of
// range (sizes 1 to 100000, positions within ±100000), more than 4 KiB.
std::optional<WindowGeometry> readWindowGeometry(std::string_view text);

// `options` with the saved geometry where it still fits: a size that fits
// no monitor's work area drops the whole geometry; a position that puts the
// window's corner outside every monitor drops the position only (the window
// is centred). A size below the minimum is raised to it. Empty `monitors`
// (not known) keep the size and drop the position.
void applyWindowGeometry(platform::WindowOptions& options, const WindowGeometry& saved,
                         const std::vector<platform::Platform::MonitorArea>& monitors);

// Keeps the geometry of one window up to date in `file`: its window
// callbacks are wrapped so that each resize or move is noted; what the
// window is when it has settled (half a second without a change), and when
// the window goes, is written. Main thread.
class WindowGeometryKeeper {
 public:
  using FindWindow = std::function<platform::Window*()>;
  static std::shared_ptr<WindowGeometryKeeper> create(platform::Platform& platform, FindWindow window, std::string file,
                                                      std::optional<WindowGeometry> saved);
  ~WindowGeometryKeeper();

  // `callbacks` with the keeper's notes added to resized and moved.
  platform::WindowCallbacks wrap(platform::WindowCallbacks callbacks);

 private:
  WindowGeometryKeeper(platform::Platform& platform, FindWindow window, std::string file,
                       std::optional<WindowGeometry> saved);
  void changed();
  void settle();
  void save();

  platform::Platform& platform_;
  FindWindow window_;
  std::string file_;
  WindowGeometry current_;
  std::optional<WindowGeometry> written_;
  bool moved_ = false;  // the display server reported a place
  platform::TimerId timer_ = 0;
  std::weak_ptr<WindowGeometryKeeper> self_;
};

// Reads the saved geometry of `file`; nullopt when there is none or it
// cannot be read.
std::optional<WindowGeometry> loadWindowGeometry(const std::string& file);

// For the main window of the application `identifier`: `options` as the
// window was left, and `callbacks` that keep its geometry from now on.
void keepWindowGeometry(platform::Platform& platform, WindowGeometryKeeper::FindWindow window,
                        std::string_view identifier, platform::WindowOptions& options,
                        platform::WindowCallbacks& callbacks);

}  // namespace ph::host
