// Small doubles for the bridge suites: a main-thread queue and request
// builders (web views and responders come from tests/unit/support/).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_types.h"
#include "bridge/transport/reply_sink.h"
#include "bridge/transport/scheme_transport.h"
#include "platform/platform.h"
#include "support/fake_scheme_body.h"

namespace ph::bridge::testing {

// A main thread stand-in: posted tasks wait in a queue until drain().
class MainQueue {
 public:
  MainThread mainThread() {
    return MainThread{[this](std::function<void()> task) {
                        std::lock_guard lock(mutex_);
                        tasks_.push_back(std::move(task));
                      },
                      {}};
  }
  size_t drain() {
    size_t n = 0;
    while (runOne()) ++n;
    return n;
  }
  // Runs the task first in line, if any.
  bool runOne() {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  size_t pending() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Runs everything at once (a main thread that is always current).
inline MainThread immediateMainThread() {
  return MainThread{{}, [] { return true; }};
}

inline const std::string* findHeader(const platform::SchemeResponse& r, std::string_view name) {
  for (const auto& h : r.headers) {
    if (headerNameEquals(h.name, name)) return &h.value;
  }
  return nullptr;
}

using TestBody = test::FakeSchemeBody;

inline std::shared_ptr<TestBody> bodyOf(const platform::SchemeRequest& r) {
  return std::dynamic_pointer_cast<TestBody>(r.body);
}

inline constexpr const char* kTestKey = "0123456789abcdefghij";

// A well-formed POST to the ipc scheme.
inline platform::SchemeRequest goodPost(std::string command = "plugin%3Awindow%7Cclose", std::string body = "{}") {
  platform::SchemeRequest r;
  r.method = "POST";
  r.uri = "ipc://localhost/" + command;
  r.headers = {{"Content-Type", "application/json"},
               {"Vantle-Invoke-Key", kTestKey},
               {"Origin", "https://hall.example"},
               {"Vantle-Callback", "11"},
               {"Vantle-Error", "12"}};
  r.body = std::make_shared<TestBody>(std::move(body));
  return r;
}

// Decodes a request built with goodPost, headers and body at once.
inline Result<BridgeRequest> decodeWhole(platform::SchemeRequest r) {
  auto body = bodyOf(r);
  std::string bytes = body ? body->bytes() : std::string();
  return decodeSchemeRequest(std::move(r), std::move(bytes));
}

inline void setHeader(platform::SchemeRequest& r, std::string name, std::optional<std::string> value) {
  for (auto it = r.headers.begin(); it != r.headers.end();) {
    if (headerNameEquals(it->name, name)) {
      it = r.headers.erase(it);
    } else {
      ++it;
    }
  }
  if (value) r.headers.push_back({std::move(name), std::move(*value)});
}

}  // namespace ph::bridge::testing
