// A scheme responder standing in for the engine's: it records every answer
// and the thread it came on, and when and where it was released, in a log
// the test keeps after the responder is gone. Header-only, without
// GoogleTest, so fuzz targets can use it too.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace ph::test {

struct ResponderLog {
  std::vector<platform::SchemeResponse> responses;
  std::vector<std::thread::id> respondThreads;
  std::vector<std::thread::id> releaseThreads;
  std::atomic<int> live{0};  // responders of this log not yet released
  int destroyed = 0;
};

class RecordingResponder final : public platform::SchemeResponder {
 public:
  explicit RecordingResponder(std::shared_ptr<ResponderLog> log) : log_(std::move(log)) { ++log_->live; }
  ~RecordingResponder() override {
    log_->releaseThreads.push_back(std::this_thread::get_id());
    ++log_->destroyed;
    --log_->live;
  }
  void respond(platform::SchemeResponse response) override {
    log_->responses.push_back(std::move(response));
    log_->respondThreads.push_back(std::this_thread::get_id());
  }

 private:
  std::shared_ptr<ResponderLog> log_;
};

}  // namespace ph::test
