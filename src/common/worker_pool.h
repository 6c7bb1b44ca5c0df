// The async run time: a small fixed pool of worker threads for work that must
// not run on the main thread (local content, handlers that complete later).
// Results go back to the main thread through Platform::postToMain.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "common/guarded.h"

namespace ph {

class WorkerPool {
 public:
  // `onFailure` receives the message of an exception that escaped a task
  // (on the worker's thread); without it such an exception is dropped.
  explicit WorkerPool(unsigned threads = 2, std::function<void(std::string)> onFailure = nullptr)
      : onFailure_(std::move(onFailure)) {
    for (unsigned i = 0; i < threads; ++i) {
      workers_.emplace_back([this, i] {
        std::string name = "vantle-worker-" + std::to_string(i);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        loop();
      });
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping and drained
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      runGuarded(
          task,
          [this](std::string message) {
            if (onFailure_) onFailure_(std::move(message));
          },
          "unknown failure in a worker task");
    }
  }

  std::function<void(std::string)> onFailure_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ph
