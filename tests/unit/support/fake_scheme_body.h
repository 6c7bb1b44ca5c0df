// A scheme request body held in memory, standing in for the engine's. It
// records whether (and with which limit) it was read, so tests see which
// requests made the engine produce a body; a deferred body answers only
// when complete() is called, like a slow upload.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace ph::test {

class FakeSchemeBody : public platform::SchemeRequestBody {
 public:
  explicit FakeSchemeBody(std::string bytes, bool deferred = false) : bytes_(std::move(bytes)), deferred_(deferred) {}

  void read(std::size_t limit, Done done) override {
    ++reads;
    lastLimit = limit;
    done_ = std::move(done);
    if (!deferred_) complete();
  }

  // Finishes the read as the backend does: the whole body, or TooLarge when
  // it is longer than the limit.
  void complete(Outcome outcome = Outcome::Complete) {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    if (outcome == Outcome::Complete && bytes_.size() > lastLimit) outcome = Outcome::TooLarge;
    done(outcome, outcome == Outcome::Complete ? bytes_ : std::string());
  }

  const std::string& bytes() const { return bytes_; }
  bool pending() const { return static_cast<bool>(done_); }

  int reads = 0;
  std::size_t lastLimit = 0;

 private:
  std::string bytes_;
  bool deferred_;
  Done done_;
};

}  // namespace ph::test
