#include "bridge/rate_limited_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ph::bridge {
namespace {

TEST(RateLimitedLines, AFloodWritesTheBurstThenOneCountPerWindow) {
  using namespace std::chrono_literals;
  std::vector<std::string> written;
  auto now = std::chrono::steady_clock::time_point{};
  RateLimitedLines lines([&](std::string_view l) { written.emplace_back(l); },
                         [](std::size_t n) { return std::to_string(n) + " held back"; }, 3, 60s, [&] { return now; });

  for (int i = 0; i < 100; ++i) lines.write("line " + std::to_string(i));
  EXPECT_EQ(written, (std::vector<std::string>{"line 0", "line 1", "line 2"}));

  // Still within the window: held back.
  now += 59s;
  lines.write("late");
  EXPECT_EQ(written.size(), 3u);

  // A new window: the count of the held-back lines, then the line.
  now += 1s;
  lines.write("next");
  EXPECT_EQ(written, (std::vector<std::string>{"line 0", "line 1", "line 2", "98 held back", "next"}));

  // A quiet window writes no count.
  now += 120s;
  lines.write("after a quiet while");
  EXPECT_EQ(written.back(), "after a quiet while");
  EXPECT_EQ(written.size(), 6u);
}

}  // namespace
}  // namespace ph::bridge
