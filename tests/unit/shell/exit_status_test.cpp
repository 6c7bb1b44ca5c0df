/*
 * Pins the exit status as the code's low eight bits, except that a non-zero code whose low bits
 * are all zero gives 1: 256 would otherwise look like success.
 */
#include "shell/exit_status.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace ph::shell {
namespace {

TEST(ExitStatus, ACodeThatWouldReachTheSystemAsZeroEndsWithOne) {
  const struct {
    int requested;
    int status;
  } cases[] = {
      {0, 0},
      {3, 3},
      {255, 255},
      {257, 1},
      {-1, 255},
      {256, 1},
      {512, 1},
      {-256, 1},
      {65536, 1},
      {std::numeric_limits<int32_t>::min(), 1},
      {std::numeric_limits<int32_t>::max(), 255},
  };
  for (const auto& c : cases) EXPECT_EQ(processExitStatus(c.requested), c.status) << c.requested;
}

}  // namespace
}  // namespace ph::shell
