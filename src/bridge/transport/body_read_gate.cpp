#include "bridge/transport/body_read_gate.h"

#include <utility>

namespace ph::bridge {

BodyReadGate::BodyReadGate(std::size_t maxConcurrent)
    : state_(std::make_shared<State>(State{maxConcurrent == 0 ? 1 : maxConcurrent})) {}

void BodyReadGate::read(std::shared_ptr<platform::SchemeRequestBody> body, std::size_t limit,
                        platform::SchemeRequestBody::Done done) {
  if (!body) {
    done(platform::SchemeRequestBody::Outcome::Complete, {});
    return;
  }
  Pending pending{std::move(body), limit, std::move(done)};
  if (state_->running >= state_->maxConcurrent) {
    state_->waiting.push_back(std::move(pending));
    return;
  }
  start(state_, std::move(pending));
}

void BodyReadGate::start(const std::shared_ptr<State>& state, Pending pending) {
  ++state->running;
  std::weak_ptr<State> weak = state;
  // The body object stays alive until its read has finished.
  auto body = pending.body;
  body->read(pending.limit, [weak, body, done = std::move(pending.done)](platform::SchemeRequestBody::Outcome outcome,
                                                                         std::string bytes) mutable {
    // Free the turn before the handler runs, so that what the handler starts
    // (or a reply it sends) never waits behind this read.
    if (auto s = weak.lock()) {
      --s->running;
      if (!s->waiting.empty()) {
        Pending next = std::move(s->waiting.front());
        s->waiting.pop_front();
        start(s, std::move(next));
      }
    }
    done(outcome, std::move(bytes));
  });
}

std::size_t BodyReadGate::running() const { return state_->running; }
std::size_t BodyReadGate::waiting() const { return state_->waiting.size(); }

}  // namespace ph::bridge
