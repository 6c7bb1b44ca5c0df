// The reply sink: a one-shot answer channel bound to one call and its
// transport. It may be called from any thread; the transport's delivery
// always runs on the main thread.
//
// Copies share one call: the first reply wins and later ones are ignored.
// When the last copy is released unanswered, the call gets no reply, unless
// a fallback reply was armed (dispatch arms one once a handler owns the call,
// so that a handler that drops its sink still answers the page).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "bridge/bridge_types.h"

namespace ph::bridge {

// How work gets onto the main thread. `post` may be called from any thread;
// `isMainThread`, when set, lets work that is already on the main thread run
// at once instead of waiting for the next loop pass.
struct MainThread {
  std::function<void(std::function<void()>)> post;
  std::function<bool()> isMainThread;

  // Runs `task` now when on the main thread, else posts it.
  void run(std::function<void()> task) const;
};

class ReplySink {
 public:
  // Performs the transport's encoding and sends the reply; runs on the main
  // thread, at most once.
  using Deliver = std::function<void(BridgeResponse)>;

  ReplySink() = default;  // answers nothing
  ReplySink(Deliver deliver, MainThread mainThread);

  // Sends `response` unless the call was already answered. Any thread.
  // Returns whether this call was the one that answered.
  bool reply(BridgeResponse response) const;
  void operator()(BridgeResponse response) const { reply(std::move(response)); }

  // Whether the call is still waiting for its reply.
  bool pending() const;

  // Drops this copy without answering. When it was the last copy and no
  // fallback is armed, the call gets no reply and nothing is kept.
  void release();

  // Arms a reply that is sent if every copy is released unanswered.
  void setFallback(BridgeResponse response) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ph::bridge
