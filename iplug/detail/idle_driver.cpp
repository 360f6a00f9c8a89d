#include "iplug/detail/idle_driver.h"

#include <algorithm>
#include <chrono>

#include "iplug/IPlugVST3.h"

namespace iplug::detail {

using namespace vst3;

// The object registered with a host run loop. It has its own reference count
// so a host holding it never keeps the instance alive; it reaches its entry
// through a weak reference and ignores ticks once the entry is removed.
class IdleDriver::TimerHandler final : public Linux::ITimerHandler {
 public:
  TimerHandler(IdleDriver& d, std::weak_ptr<Entry> e) : driver(d), entry(std::move(e)) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
      addRef();
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return refs.fetch_add(1) + 1; }
  uint32 release() override {
    uint32 left = refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  void onTimer() override { driver.tickFromLoop(*this); }

  IdleDriver& driver;
  const std::weak_ptr<Entry> entry;
  std::atomic<uint32> refs{1};
};

IdleDriver& IdleDriver::instance() {
  static IdleDriver driver;
  return driver;
}

IdleDriver::~IdleDriver() {
  std::vector<Worker> all;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    threadLive_ = false;
    all = std::move(retired_);
    all.push_back(std::move(thread_));
  }
  cv_.notify_all();
  for (Worker& w : all)
    if (w.thread.joinable()) w.thread.join();
}

IdleDriver::EntryPtr IdleDriver::find(IPlugVST3* plug) {
  for (auto& e : entries_)
    if (e->plug == plug) return e;
  return nullptr;
}

void IdleDriver::add(IPlugVST3* plug, Linux::IRunLoop* contextLoop) {
  if (!plug) return;
  Ptr<Linux::IRunLoop> loop = Ptr<Linux::IRunLoop>::share(contextLoop);
  EntryPtr e;
  std::vector<Worker> finished;
  {
    std::lock_guard lock(mutex_);
    if (find(plug)) return;
    e = std::make_shared<Entry>();
    e->plug = plug;
    e->handler = new TimerHandler(*this, e);
    e->loops[kContextLoop].swap(loop);
    e->changing = true;
    entries_.push_back(e);
    if (!threadLive_) {
      if (thread_.thread.joinable()) retired_.push_back(std::move(thread_));
      // Threads told to stop that have finished are joined now (at once).
      for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->done->load()) {
          finished.push_back(std::move(*it));
          it = retired_.erase(it);
        } else {
          ++it;
        }
      }
      const unsigned gen = ++generation_;
      roundsOwed_ = 0;  // a stopped thread's owed rounds are not the new one's
      auto done = std::make_shared<std::atomic<bool>>(false);
      thread_.done = done;
      thread_.thread = std::thread([this, gen, done] { threadMain(gen, done); });
      threadLive_ = true;
    }
  }
  for (Worker& w : finished) w.thread.join();
  applyLoop(*e);
}

void IdleDriver::remove(IPlugVST3* plug) {
  // Host objects leave after the mutex (declared first, destroyed last).
  Ptr<Linux::IRunLoop> active, loop0, loop1;
  EntryPtr e;
  {
    std::unique_lock lock(mutex_);
    e = find(plug);
    if (!e) return;
    // Ticks of this instance on other threads must end before it goes; a
    // tick on this thread is the caller itself (released inside OnIdle).
    const auto me = std::this_thread::get_id();
    cv_.wait(lock, [&] {
      return !e->changing && std::all_of(e->ticking.begin(), e->ticking.end(), [&](auto id) { return id == me; });
    });
    e->removed = true;
    entries_.erase(std::find(entries_.begin(), entries_.end(), e));
    active.swap(e->activeLoop);
    loop0.swap(e->loops[kContextLoop]);
    loop1.swap(e->loops[kViewLoop]);
    if (entries_.empty() && threadLive_) {
      ++generation_;  // the thread leaves once its current step is done
      threadLive_ = false;
    }
  }
  cv_.notify_all();
  if (active) active->unregisterTimer(e->handler);
  e->handler->release();
}

void IdleDriver::setRunLoop(IPlugVST3* plug, LoopSource source, Linux::IRunLoop* loop) {
  Ptr<Linux::IRunLoop> incoming = Ptr<Linux::IRunLoop>::share(loop);  // leaves holding the old one
  EntryPtr e;
  {
    std::unique_lock lock(mutex_);
    e = find(plug);
    if (!e) return;
    cv_.wait(lock, [&] { return !e->changing || e->removed; });
    if (e->removed) return;
    e->loops[source].swap(incoming);
    e->changing = true;
  }
  applyLoop(*e);
}

// Registering with the new loop comes before leaving the old one, so no tick
// period is lost; the UI lock keeps the two from overlapping. Only the thread
// that set `changing` writes the entry's loops, so it reads them unlocked.
void IdleDriver::applyLoop(Entry& e) {
  Linux::IRunLoop* want = e.loops[kViewLoop] ? e.loops[kViewLoop].get() : e.loops[kContextLoop].get();
  if (want != e.activeLoop.get()) {
    Ptr<Linux::IRunLoop> wanted = Ptr<Linux::IRunLoop>::share(want);
    const bool taken = want && want->registerTimer(e.handler, kIntervalMs) == kResultOk;
    // A loop that refused the timer leaves the instance on the thread.
    if (!taken) wanted.reset();
    {
      std::lock_guard lock(mutex_);
      e.activeLoop.swap(wanted);
      e.roundsWithoutLoop = 0;  // a new loop gets its time to call
    }
    if (wanted) wanted->unregisterTimer(e.handler);  // the old loop
  }
  {
    std::lock_guard lock(mutex_);
    e.changing = false;
  }
  cv_.notify_all();
}

void IdleDriver::tick(std::unique_lock<std::mutex>& lock, const EntryPtr& e, bool onThread) {
  if (e->removed) return;
  const auto me = std::this_thread::get_id();
  e->ticking.push_back(me);
  lock.unlock();
  HostCalls::Batch calls = e->plug->idleTick(onThread);
  lock.lock();
  e->ticking.erase(std::find(e->ticking.begin(), e->ticking.end(), me));
  cv_.notify_all();
  // The host hears of the step (setDirty) only now: a host that forwards the
  // call to its UI thread and waits there, while that thread is releasing the
  // instance (which waits for its ticks), must not wait for this tick.
  lock.unlock();
  calls.deliver();
  lock.lock();
}

void IdleDriver::tickFromLoop(TimerHandler& handler) {
  EntryPtr e = handler.entry.lock();
  if (!e) return;
  std::unique_lock lock(mutex_);
  if (e->removed || !e->activeLoop) return;
  e->roundsWithoutLoop = 0;
  tick(lock, e, false);
}

void IdleDriver::threadMain(unsigned generation, std::shared_ptr<std::atomic<bool>> done) {
  using clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  auto next = clock::now() + std::chrono::milliseconds(kIntervalMs);
  std::vector<EntryPtr> due;
  while (generation_ == generation) {
    if (byHand_) {
      cv_.wait(lock, [&] { return generation_ != generation || !byHand_ || roundsOwed_ > 0; });
      if (generation_ != generation) break;
      if (!byHand_) {
        next = clock::now() + std::chrono::milliseconds(kIntervalMs);
        continue;
      }
      --roundsOwed_;
    } else {
      cv_.wait_until(lock, next, [&] { return generation_ != generation || byHand_; });
      if (generation_ != generation) break;
      if (byHand_) continue;
      auto now = clock::now();
      if (now < next) continue;
      next += std::chrono::milliseconds(kIntervalMs);
      if (next <= now) next = now + std::chrono::milliseconds(kIntervalMs);  // no catch-up bursts
    }
    ++roundsRunning_;
    due.clear();
    for (auto& e : entries_) {
      if (e->activeLoop) ++e->roundsWithoutLoop;
      if (threadDrives(*e)) due.push_back(e);
    }
    for (const EntryPtr& e : due) {
      // The entry may have moved to a loop or gone while the previous tick ran.
      if (!threadDrives(*e) || generation_ != generation) continue;
      tick(lock, e, true);
    }
    --roundsRunning_;
    ++roundsDone_;
    cv_.notify_all();
  }
  due.clear();
  lock.unlock();
  done->store(true);
}

void IdleDriver::paceByHand(bool byHand) {
  {
    std::lock_guard lock(mutex_);
    byHand_ = byHand;
    roundsOwed_ = 0;
  }
  cv_.notify_all();
}

bool IdleDriver::stepRounds(int rounds) {
  std::unique_lock lock(mutex_);
  if (!byHand_ || !threadLive_ || rounds <= 0) return false;
  const unsigned gen = generation_;
  const unsigned long long target = roundsDone_ + roundsOwed_ + static_cast<unsigned>(rounds);
  roundsOwed_ += static_cast<unsigned>(rounds);
  cv_.notify_all();
  // A thread told to stop meanwhile runs no more rounds, but finishes the
  // one it is in, host calls included.
  cv_.wait(lock, [&] { return roundsDone_ >= target || ((generation_ != gen || !byHand_) && roundsRunning_ == 0); });
  return roundsDone_ >= target;
}

}  // namespace iplug::detail
