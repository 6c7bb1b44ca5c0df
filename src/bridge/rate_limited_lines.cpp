/*
 * Caps how many lines reach a writer per time window: write() counts lines under the mutex, drops
 * those past the burst, and reports their number when a line opens a later window.
 */
#include "bridge/rate_limited_lines.h"

#include <utility>

namespace ph::bridge {

RateLimitedLines::RateLimitedLines(Write write, std::function<std::string(std::size_t)> heldBack, std::size_t burst,
                                   std::chrono::steady_clock::duration window, Clock clock)
    : write_(std::move(write)),
      heldBack_(std::move(heldBack)),
      burst_(burst),
      window_(window),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

void RateLimitedLines::write(std::string_view line) {
  std::string report;
  {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    if (!started_ || now - windowStart_ >= window_) {
      started_ = true;
      windowStart_ = now;
      written_ = 0;
      // The exchange zeroes the count as it is reported, so no held line is reported twice.
      if (held_ > 0) report = heldBack_(std::exchange(held_, 0));
    }
    if (written_ >= burst_) {
      ++held_;
      return;
    }
    ++written_;
  }
  // Written outside the lock: the writer may be slow (a full pipe).
  if (!report.empty()) write_(report);
  write_(line);
}

}  // namespace ph::bridge
