/*
 * Carries a window's size, maximized state and position from one run to the next in a small text
 * file. keepWindowGeometry reads the file before the window exists, fits the result to the present
 * monitors and wraps the window's callbacks. From then on each resize or move restarts a timer in
 * WindowGeometryKeeper; when it runs out, settle samples the window and save replaces the file if
 * anything differs. The wrapped callbacks own the keeper, while its timer holds only a weak
 * reference.
 */
#include "host/window/window_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "host/desktop/user_dirs.h"

namespace ph::host {

namespace {

// Both sides use this limit: loadWindowGeometry reads at most one byte more, and
// readWindowGeometry refuses a text that is longer.
constexpr size_t kMaxFileBytes = 4096;
constexpr long kMaxSize = 100000;
constexpr long kMaxOffset = 100000;
constexpr std::chrono::milliseconds kSettle{500};
// What of the window must be on a monitor for its place to be kept: a
// strip along its top edge, where the title bar is.
constexpr double kTopStripWidth = 200;
constexpr double kTopStripHeight = 40;

// Accepts a decimal number only if it uses up the whole text and lies in the range, both ends
// included. "12a", "+5", " 5", an empty text and a value too large for long all give nullopt.
std::optional<long> number(std::string_view text, long low, long high) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Edges may touch: on a monitor at x 0 that is 1920 wide, a strip of 200 fits at x 1720 but not at
// 1721.
bool contains(const platform::Platform::MonitorArea& m, double x, double y, double width, double height) {
  return x >= m.x && y >= m.y && x + width <= m.x + m.width && y + height <= m.y + m.height;
}

}  // namespace

std::string writeWindowGeometry(const WindowGeometry& g) {
  std::string text = "width " + std::to_string(g.width) + "\nheight " + std::to_string(g.height) + "\nmaximized " +
                     (g.maximized ? "1" : "0") + "\n";
  if (g.position) {
    // Rounded to whole numbers because the reader accepts no fraction: 10.6 is written as 11.
    text += "x " + std::to_string(long(std::lround(g.position->x))) + "\ny " +
            std::to_string(long(std::lround(g.position->y))) + "\n";
  }
  return text;
}

std::optional<WindowGeometry> readWindowGeometry(std::string_view text) {
  if (text.size() > kMaxFileBytes) return std::nullopt;
  std::optional<long> width, height, maximized, x, y;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // every line ends with a newline
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, space);
    std::string_view value = line.substr(space + 1);
    // Each known key picks the variable to fill and its range; the initial low and high are those
    // for width and height. A slot still null means an unknown key, and a slot already filled
    // means a repeated one.
    std::optional<long>* slot = nullptr;
    long low = 1, high = kMaxSize;
    if (key == "width") {
      slot = &width;
    } else if (key == "height") {
      slot = &height;
    } else if (key == "maximized") {
      slot = &maximized;
      low = 0;
      high = 1;
    } else if (key == "x" || key == "y") {
      slot = key == "x" ? &x : &y;
      low = -kMaxOffset;
      high = kMaxOffset;
    }
    if (!slot || *slot) return std::nullopt;  // unknown or repeated
    *slot = number(value, low, high);
    if (!*slot) return std::nullopt;
  }
  // Lines may come in any order, so completeness is judged only at the end. The position is
  // optional, but x without y, or y without x, refuses the whole text.
  if (!width || !height || !maximized || x.has_value() != y.has_value()) return std::nullopt;
  WindowGeometry g{int(*width), int(*height), *maximized == 1, std::nullopt};
  if (x) g.position = platform::LogicalPosition{double(*x), double(*y)};
  return g;
}

void applyWindowGeometry(platform::WindowOptions& options, const WindowGeometry& saved,
                         const std::vector<platform::Platform::MonitorArea>& monitors) {
  double width = saved.width;
  double height = saved.height;
  if (options.minInnerSize) {
    width = std::max(width, options.minInnerSize->width);
    height = std::max(height, options.minInnerSize->height);
  }
  // One monitor has to hold both dimensions. A width of 2500 is dropped on two monitors of 1920
  // each, even though they are wider together. The test uses the size after it was raised to the
  // minimum.
  const bool fits = monitors.empty() || std::any_of(monitors.begin(), monitors.end(), [&](const auto& m) {
                      return width <= m.width && height <= m.height;
                    });
  // Leaves the options untouched, so the saved maximized state and position are dropped along with
  // the size.
  if (!fits) return;
  options.innerSize = {width, height};
  options.maximized = saved.maximized;
  if (saved.position) {
    const auto& p = *saved.position;
    // A window narrower than the strip is tested with its own width: at 150 wide, only those 150
    // pixels must be on a monitor. With no monitors known, any_of is false and the position isn't
    // applied.
    const double strip = std::min(width, kTopStripWidth);
    if (std::any_of(monitors.begin(), monitors.end(),
                    [&](const auto& m) { return contains(m, p.x, p.y, strip, kTopStripHeight); })) {
      options.position = p;
    }
  }
}

std::optional<WindowGeometry> loadWindowGeometry(const std::string& file) {
  // O_NOFOLLOW refuses a symbolic link as the file itself, and O_NONBLOCK keeps the open from
  // waiting when the name is a FIFO. The fstat below then lets only a regular file be read.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // One byte more than a valid file may have: a longer one is refused.
    text.resize(kMaxFileBytes + 1);
    size_t used = 0;
    // A read may return less than was asked for, so it repeats until the end of the file, an error
    // or a full buffer.
    while (used < text.size()) {
      ssize_t n = ::read(fd, text.data() + used, text.size() - used);
      if (n <= 0) break;
      used += size_t(n);
    }
    text.resize(used);
  }
  ::close(fd);
  // If nothing was read, the text is empty and the missing width makes the result nullopt, the
  // same as for a missing file.
  return readWindowGeometry(text);
}

std::shared_ptr<WindowGeometryKeeper> WindowGeometryKeeper::create(platform::Platform& platform, FindWindow window,
                                                                   std::string file,
                                                                   std::optional<WindowGeometry> saved) {
  std::shared_ptr<WindowGeometryKeeper> keeper(
      new WindowGeometryKeeper(platform, std::move(window), std::move(file), std::move(saved)));
  // wrap and changed take their references from self_, so a keeper has to be made through create.
  // Being weak, it doesn't keep the keeper alive by itself.
  keeper->self_ = keeper;
  return keeper;
}

WindowGeometryKeeper::WindowGeometryKeeper(platform::Platform& platform, FindWindow window, std::string file,
                                           std::optional<WindowGeometry> saved)
    : platform_(platform), window_(std::move(window)), file_(std::move(file)), written_(saved) {
  // Starting from the saved values matters for a window that opens maximized: settle then updates
  // only the maximized flag, and the normal size from the last run is still there to be written.
  if (saved) current_ = *saved;
}

WindowGeometryKeeper::~WindowGeometryKeeper() {
  if (timer_) platform_.cancelTimer(timer_);
}

platform::WindowCallbacks WindowGeometryKeeper::wrap(platform::WindowCallbacks callbacks) {
  // The callbacks hold the keeper: it lives as long as the window.
  std::shared_ptr<WindowGeometryKeeper> keeper = self_.lock();
  callbacks.resized = [keeper, next = std::move(callbacks.resized)](platform::PhysicalSize size) {
    keeper->changed();
    if (next) next(size);
  };
  callbacks.moved = [keeper, next = std::move(callbacks.moved)](platform::PhysicalPosition position) {
    // Set once and never cleared. Until the first move is reported, settle leaves the position as
    // it was loaded.
    keeper->moved_ = true;
    keeper->changed();
    if (next) next(position);
  };
  return callbacks;
}

void WindowGeometryKeeper::changed() {
  // Each change starts the wait anew: with resizes at 0, 200 and 400 ms, settle runs once, at
  // about 900 ms.
  if (timer_) platform_.cancelTimer(timer_);
  std::weak_ptr<WindowGeometryKeeper> weak = self_;
  timer_ = platform_.startTimer(kSettle, [weak] {
    if (auto keeper = weak.lock()) {
      // The timer has fired, so its id is forgotten; otherwise the next change would cancel a
      // timer that no longer exists.
      keeper->timer_ = 0;
      keeper->settle();
    }
  });
}

void WindowGeometryKeeper::settle() {
  platform::Window* window = window_();
  // Full screen is never kept: what it left stays.
  if (!window || window->isFullscreen()) return;
  current_.maximized = window->isMaximized();
  if (!current_.maximized) {
    // Maximized, the window keeps the size and place it had before.
    const double scale = window->scaleFactor() > 0 ? window->scaleFactor() : 1;
    // Sizes arrive in physical pixels and are kept in logical ones: 1500 pixels at scale 1.5 are
    // stored as 1000. An empty size is ignored and the previous one stays.
    const platform::PhysicalSize size = window->innerSize();
    if (size.width > 0 && size.height > 0) {
      current_.width = int(std::lround(size.width / scale));
      current_.height = int(std::lround(size.height / scale));
    }
    // Where the display server tells where the window is (a move was
    // reported), its place too.
    if (moved_) {
      const platform::PhysicalPosition p = window->outerPosition();
      current_.position = platform::LogicalPosition{std::round(p.x / scale), std::round(p.y / scale)};
    }
  }
  save();
}

void WindowGeometryKeeper::save() {
  // Nothing is written before a normal size is known, as when a first run has only been maximized,
  // or when the file already holds these values.
  if (current_.width <= 0 || current_.height <= 0 || (written_ && *written_ == current_)) return;
  const size_t slash = file_.rfind('/');
  // The search starts at index 1 to skip the root slash, then makes each parent in turn, outermost
  // first. Results are ignored: a folder that exists already just fails, and a real problem shows
  // when the file is opened.
  if (slash != std::string::npos && slash > 0) {
    // The folders above it, private to the user.
    for (size_t at = file_.find('/', 1); at != std::string::npos && at <= slash; at = file_.find('/', at + 1)) {
      ::mkdir(file_.substr(0, at).c_str(), 0700);
    }
  }
  // Written whole beside it, then put in its place: a reader never sees
  // half a file. A folder that cannot be written (a read-only home) keeps
  // nothing, quietly.
  const std::string temporary = file_ + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string text = writeWindowGeometry(current_);
  const bool whole = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  // The temporary file is in the same folder, so rename can replace the old file in one step. On
  // failure written_ keeps its old value, and the next settle tries again.
  if (!whole || ::rename(temporary.c_str(), file_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return;
  }
  written_ = current_;
}

void keepWindowGeometry(platform::Platform& platform, WindowGeometryKeeper::FindWindow window,
                        std::string_view identifier, platform::WindowOptions& options,
                        platform::WindowCallbacks& callbacks) {
  std::string file = stateDirectory(identifier) + "/window-geometry";
  std::optional<WindowGeometry> saved = loadWindowGeometry(file);
  // Only the options are fitted to the monitors. The keeper below is given the values as they were
  // read, since it compares them with what the file holds.
  if (saved) applyWindowGeometry(options, *saved, platform.monitorAreas());
  // Full screen is the definition's alone, never the last run's.
  callbacks =
      WindowGeometryKeeper::create(platform, std::move(window), std::move(file), saved)->wrap(std::move(callbacks));
}

}  // namespace ph::host
