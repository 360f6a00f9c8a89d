// A host that makes its calls on its UI thread: a call from another thread is
// handed to that thread and waited for. Between jobs the UI thread keeps
// calling into the plug-in (`busy`, e.g. saving its state), as hosts do. A
// plug-in that calls such a host while holding a lock that `busy` needs would
// never be served: forward() reports that as a timeout instead of hanging.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace testhost {

class MarshallingHost {
 public:
  explicit MarshallingHost(std::function<void()> busy)
      : ui_([this, busy] {
          while (!stop_.load()) {
            if (busy) busy();
            std::deque<std::function<void()>> jobs;
            {
              std::lock_guard l(m_);
              jobs.swap(jobs_);
            }
            for (auto& j : jobs) j();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
        }) {}
  ~MarshallingHost() {
    stop_ = true;
    ui_.join();
  }
  MarshallingHost(const MarshallingHost&) = delete;
  MarshallingHost& operator=(const MarshallingHost&) = delete;

  // Runs `job` on the UI thread and waits for it; false after 3 s.
  bool forward(std::function<void()> job) {
    if (std::this_thread::get_id() == ui_.get_id()) {
      job();
      return true;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard l(m_);
      jobs_.push_back([job, done] {
        job();
        done->store(true);
      });
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done->load()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::mutex m_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<bool> stop_{false};
  std::thread ui_;
};

}  // namespace testhost
