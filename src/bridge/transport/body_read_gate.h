// Reads scheme request bodies a few at a time: a page that sends many large
// calls at once makes the native side hold at most `maxConcurrent` bodies in
// memory; the others wait, in arrival order, without being read. Main
// thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "platform/platform.h"

namespace ph::bridge {

class BodyReadGate {
 public:
  explicit BodyReadGate(std::size_t maxConcurrent);

  // Reads `body` (at most `limit` bytes) once fewer than `maxConcurrent`
  // reads are running, then calls `done`. A null body completes at once,
  // empty, without waiting for a turn.
  void read(std::shared_ptr<platform::SchemeRequestBody> body, std::size_t limit,
            platform::SchemeRequestBody::Done done);

  std::size_t running() const;
  std::size_t waiting() const;

 private:
  struct Pending {
    std::shared_ptr<platform::SchemeRequestBody> body;
    std::size_t limit;
    platform::SchemeRequestBody::Done done;
  };
  struct State {
    std::size_t maxConcurrent;
    std::size_t running = 0;
    std::deque<Pending> waiting;
  };
  static void start(const std::shared_ptr<State>& state, Pending pending);

  // Shared with the completion callbacks, which may outlive the gate.
  std::shared_ptr<State> state_;
};

}  // namespace ph::bridge
