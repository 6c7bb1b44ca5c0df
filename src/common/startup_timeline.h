// Marks of the start-up sequence on the monotonic clock, for the start-up
// benchmark. Only an executable that switches them on (the benchmark build)
// keeps any: elsewhere a mark is one untaken branch. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ph::timeline {

struct Mark {
  const char* step;     // a string literal
  int64_t nanoseconds;  // steady clock (CLOCK_MONOTONIC on Linux)
};

struct State {
  bool enabled = false;
  bool reported = false;
  std::vector<Mark> marks;
};

inline State& state() {
  static State s;
  return s;
}

inline void enable() {
  state().enabled = true;
  state().marks.reserve(32);
}

inline void mark(const char* step) {
  State& s = state();
  if (!s.enabled) return;
  s.marks.push_back(
      {step, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                 .count()});
}

// Writes the marks once, as one line on standard error:
// "startup-timeline step=nanoseconds step=nanoseconds ...".
inline void report() {
  State& s = state();
  if (!s.enabled || s.reported) return;
  s.reported = true;
  std::string line = "startup-timeline";
  for (const Mark& m : s.marks) {
    line += ' ';
    line += m.step;
    line += '=';
    line += std::to_string(m.nanoseconds);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace ph::timeline
