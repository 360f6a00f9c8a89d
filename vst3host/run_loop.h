// A Linux run loop as a host's UI thread offers it to a plug-in
// (Linux::IRunLoop): repeating timers and handlers of readable descriptors,
// all called on the thread that pumps or waits. For the editor's host side in
// tests and tools.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

class RunLoop final : public vst3::Linux::IRunLoop {
 public:
  // Heap object with one reference, owned by the caller.
  static vst3::Ptr<RunLoop> make() { return vst3::Ptr<RunLoop>::adopt(new RunLoop); }
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Calls every timer that is due (every timer with `force`) and every
  // handler whose descriptor is readable, without waiting. Returns the
  // number of callbacks made.
  int pump(bool force = false);
  // Waits until a timer is due or a descriptor is readable, at most
  // `maxMs` milliseconds, then pumps. Returns the callbacks made.
  int wait(int maxMs);

  // What the callbacks took of the calling thread so far: their total and
  // the longest single one, in seconds of a steady clock.
  double callbackSeconds() const { return callbackSeconds_; }
  double longestCallback() const { return longestCallback_; }
  void restartCallbackCounts() { callbackSeconds_ = longestCallback_ = 0; }

  int timerCount() const;
  int handlerCount() const;
  // The intervals of the registered timers, in registration order.
  std::vector<vst3::uint64> timerIntervals() const;
  // The descriptors watched, in registration order.
  std::vector<int> watchedFds() const;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;

  vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd) override;
  vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval ms) override;
  vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

 private:
  RunLoop() = default;
  ~RunLoop();
  using Clock = std::chrono::steady_clock;
  struct Timer {
    vst3::Linux::ITimerHandler* handler;
    vst3::uint64 ms;
    Clock::time_point due;
  };
  struct Handler {
    vst3::Linux::IEventHandler* handler;
    int fd;
  };
  // pump(), with the descriptors' readiness a poll just found (null: poll).
  int pumpPolled(bool force, const std::vector<pollfd>* polled);
  bool stillTimer(vst3::Linux::ITimerHandler* h) const;
  bool stillHandler(vst3::Linux::IEventHandler* h) const;

  mutable std::mutex mutex_;  // never held across a callback
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;
  std::atomic<vst3::uint32> refs_{1};
  double callbackSeconds_ = 0;  // the pumping thread's
  double longestCallback_ = 0;
};

}  // namespace vst3host
