// Lines that pages can make the program write (the wrong-key line of every
// refused call): a page that floods the bridge must not flood standard
// error with them. At most `burst` lines are written per window; the lines
// held back are counted, and the first line of a later window is preceded
// by one line that says how many were not written. A flood of any length
// thus writes at most burst + 1 lines a window.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ph::bridge {

class RateLimitedLines {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Write = std::function<void(std::string_view line)>;

  static constexpr std::size_t kBurst = 10;
  static constexpr std::chrono::seconds kWindow{60};

  // `heldBack(count)` is the line that reports `count` lines not written.
  RateLimitedLines(Write write, std::function<std::string(std::size_t count)> heldBack, std::size_t burst = kBurst,
                   std::chrono::steady_clock::duration window = kWindow, Clock clock = {});

  // Any thread.
  void write(std::string_view line);

 private:
  Write write_;
  std::function<std::string(std::size_t)> heldBack_;
  std::size_t burst_;
  std::chrono::steady_clock::duration window_;
  Clock clock_;
  std::mutex mutex_;
  bool started_ = false;
  std::chrono::steady_clock::time_point windowStart_{};
  std::size_t written_ = 0;
  std::size_t held_ = 0;
};

}  // namespace ph::bridge
