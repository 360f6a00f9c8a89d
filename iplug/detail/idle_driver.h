// Drives every instance's OnIdle every 20 ms: through a host run loop when the
// instance has one (host context or an open view's frame), otherwise from one
// framework thread shared by all instances of the process. The thread starts
// with the first registered instance and is told to stop with the last; it is
// joined later (when a new one starts, or when the driver goes), never by the
// release of an instance, which may come from a host thread the stopping
// thread is waiting on (a host call it is finishing).
//
// A tick runs OnIdle under the instance's UI lock (so it never overlaps a
// state call or the editor) with the driver's own mutex released. The run
// loops' registerTimer/unregisterTimer and every reference to a host object
// are also made with the mutex released: one loop change of an instance runs
// at a time (`changing`), and others wait for it without holding anything.
// Removal waits for the ticks of that instance on other threads.
//
// A host may stop calling its loop (Qtractor stops an instance's timers for
// good once its editor was closed). An instance whose loop has not ticked
// for kStallRounds rounds of the framework thread is ticked by the thread
// until the loop calls again; a tick on the thread also runs an open
// editor's frame step, which the host's loop no longer runs either.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

class IdleDriver {
 public:
  static constexpr int kIntervalMs = 20;
  static constexpr int kStallRounds = 50;  // a second without the host's loop
  enum LoopSource { kContextLoop = 0, kViewLoop = 1 };

  static IdleDriver& instance();
  ~IdleDriver();

  // Starts OnIdle for a fully constructed instance; `contextLoop` is the host
  // context's run loop, if any.
  void add(IPlugVST3* plug, vst3::Linux::IRunLoop* contextLoop);
  // Stops OnIdle for good; waits for ticks of it in progress on other threads.
  void remove(IPlugVST3* plug);
  // Gives or takes away one run loop of the instance. A view's loop wins over
  // the context's; with neither the framework thread drives it.
  void setRunLoop(IPlugVST3* plug, LoopSource source, vst3::Linux::IRunLoop* loop);

  // The framework thread's rounds come every kIntervalMs of the steady
  // clock, or, paced by hand (tests step time instead of waiting for it),
  // only when stepRounds asks: it runs that many rounds on the thread and
  // returns once they are done, host calls included; false when no
  // framework thread runs or the pace is not by hand.
  void paceByHand(bool byHand);
  bool stepRounds(int rounds);

 private:
  class TimerHandler;
  struct Entry {
    IPlugVST3* plug = nullptr;
    vst3::Ptr<vst3::Linux::IRunLoop> loops[2];
    vst3::Ptr<vst3::Linux::IRunLoop> activeLoop;  // holds our timer; null: the thread drives it
    TimerHandler* handler = nullptr;              // one reference held
    int roundsWithoutLoop = 0;                    // the thread's rounds since the loop last ticked
    std::vector<std::thread::id> ticking;         // threads inside a tick of this instance
    bool changing = false;                        // a loop change is under way
    bool removed = false;
  };
  using EntryPtr = std::shared_ptr<Entry>;

  IdleDriver() = default;
  EntryPtr find(IPlugVST3* plug);
  // Moves the instance to the best loop it has. Called with `changing` set by
  // the caller and the mutex released; clears `changing`.
  void applyLoop(Entry& e);
  // Runs one tick of the entry's instance with the mutex released around it;
  // `onThread`: the framework thread's, which also steps an open editor.
  void tick(std::unique_lock<std::mutex>& lock, const EntryPtr& e, bool onThread);
  // Whether the thread ticks the entry: no loop drives it, or its loop stalled.
  static bool threadDrives(const Entry& e) { return !e.activeLoop || e.roundsWithoutLoop > kStallRounds; }
  void tickFromLoop(TimerHandler& handler);
  void threadMain(unsigned generation, std::shared_ptr<std::atomic<bool>> done);

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<EntryPtr> entries_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;  // set as its last act
  };
  Worker thread_;                // the thread serving instances now, if threadLive_
  bool threadLive_ = false;
  std::vector<Worker> retired_;  // told to stop, not yet joined
  unsigned generation_ = 0;      // a thread stops when this moves past its own
  bool byHand_ = false;          // rounds only when stepped
  unsigned long long roundsOwed_ = 0, roundsDone_ = 0;
  int roundsRunning_ = 0;        // a stopping thread finishes the round it is in
};

}  // namespace iplug::detail
