#include "bridge/transport/reply_sink.h"

#include <atomic>

namespace ph::bridge {

void MainThread::run(std::function<void()> task) const {
  if (isMainThread && isMainThread()) {
    task();
  } else if (post) {
    post(std::move(task));
  } else {
    task();  // no loop to post to (tests, tools): run at once
  }
}

struct ReplySink::State {
  // Set by the first reply (or by the fallback); the only synchronisation
  // needed, since `deliver` is taken by whoever sets it.
  std::atomic<bool> answered{false};
  Deliver deliver;
  MainThread mainThread;
  std::mutex fallbackMutex;
  std::optional<BridgeResponse> fallback;

  // Hands `deliver` and the response to the main thread. Called once.
  void send(BridgeResponse response) {
    auto d = std::move(deliver);
    deliver = nullptr;
    if (!d) return;
    mainThread.run([d = std::move(d), r = std::move(response)]() mutable { d(std::move(r)); });
  }

  ~State() {
    std::optional<BridgeResponse> fb;
    {
      std::lock_guard lock(fallbackMutex);
      fb = std::move(fallback);
    }
    if (!answered.exchange(true) && fb) {
      send(std::move(*fb));
      return;
    }
    // Unanswered without a fallback: the transport's resources (a scheme
    // responder, for instance) are released on the main thread.
    if (deliver) {
      mainThread.run([d = std::move(deliver)]() mutable { d = nullptr; });
    }
  }
};

ReplySink::ReplySink(Deliver deliver, MainThread mainThread) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
  state_->mainThread = std::move(mainThread);
}

bool ReplySink::reply(BridgeResponse response) const {
  if (!state_) return false;
  if (state_->answered.exchange(true)) return false;
  state_->send(std::move(response));
  return true;
}

bool ReplySink::pending() const { return state_ && !state_->answered.load(); }

void ReplySink::release() { state_.reset(); }

void ReplySink::setFallback(BridgeResponse response) const {
  if (!state_) return;
  std::lock_guard lock(state_->fallbackMutex);
  state_->fallback = std::move(response);
}

}  // namespace ph::bridge
