// How long the client waits before it tries an unreachable page again.
#pragma once

#include <chrono>

namespace ph::host {

inline constexpr std::chrono::seconds kFirstRetryDelay{2};
inline constexpr std::chrono::seconds kLongestRetryDelay{30};

// The delay before automatic retry number `attempt` (0 for the first):
// 2 s, doubling after every failed try, at most 30 s.
constexpr std::chrono::seconds retryDelay(unsigned attempt) {
  std::chrono::seconds delay = kFirstRetryDelay;
  for (unsigned i = 0; i < attempt && delay < kLongestRetryDelay; ++i) delay *= 2;
  return delay < kLongestRetryDelay ? delay : kLongestRetryDelay;
}

}  // namespace ph::host
