#include "iplug/detail/idle_driver.h"

#include <algorithm>
#include <chrono>

#include "iplug/IPlugVST3.h"

namespace iplug::detail {

using namespace vst3;

// The object registered with a host run loop. It has its own reference count
// so a host holding it never keeps the instance alive; `entry` is cleared
// (under the driver's mutex) before the instance goes.
class IdleDriver::TimerHandler final : public Linux::ITimerHandler {
 public:
  explicit TimerHandler(IdleDriver& d, Entry* e) : driver(d), entry(e) {}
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
  void onTimer() override { driver.tickFromLoop(this); }

  IdleDriver& driver;
  Entry* entry;  // under driver.mutex_
  std::atomic<uint32> refs{1};
};

IdleDriver& IdleDriver::instance() {
  static IdleDriver driver;
  return driver;
}

IdleDriver::~IdleDriver() {
  std::thread t;
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    t = std::move(thread_);
  }
  cv_.notify_all();
  if (t.joinable()) t.join();
}

IdleDriver::Entry* IdleDriver::find(IPlugVST3* plug) {
  for (auto& e : entries_)
    if (e->plug == plug) return e.get();
  return nullptr;
}

void IdleDriver::add(IPlugVST3* plug, Linux::IRunLoop* contextLoop) {
  std::lock_guard lock(mutex_);
  if (!plug || find(plug)) return;
  auto e = std::make_unique<Entry>();
  e->plug = plug;
  e->handler = new TimerHandler(*this, e.get());
  e->loops[kContextLoop] = Ptr<Linux::IRunLoop>::share(contextLoop);
  Entry& ref = *e;
  entries_.push_back(std::move(e));
  updateLoop(ref);
  if (!thread_.joinable()) {
    unsigned gen = ++generation_;
    thread_ = std::thread([this, gen] { threadMain(gen); });
  }
}

void IdleDriver::remove(IPlugVST3* plug) {
  std::thread finished;
  {
    std::unique_lock lock(mutex_);
    Entry* e = find(plug);
    if (!e) return;
    // A tick of this instance on another thread must end before it goes.
    cv_.wait(lock, [&] { return e->busy == 0 || e->busyThread == std::this_thread::get_id(); });
    e->loops[kContextLoop].reset();
    e->loops[kViewLoop].reset();
    updateLoop(*e);
    e->handler->entry = nullptr;
    e->handler->release();
    entries_.erase(std::find_if(entries_.begin(), entries_.end(), [&](auto& p) { return p.get() == e; }));
    if (entries_.empty() && thread_.joinable()) {
      ++generation_;
      finished = std::move(thread_);
    }
  }
  cv_.notify_all();
  if (finished.joinable()) {
    if (finished.get_id() == std::this_thread::get_id())
      finished.detach();  // the last instance went inside its own idle step
    else
      finished.join();
  }
}

void IdleDriver::setRunLoop(IPlugVST3* plug, LoopSource source, Linux::IRunLoop* loop) {
  std::lock_guard lock(mutex_);
  Entry* e = find(plug);
  if (!e) return;
  e->loops[source] = Ptr<Linux::IRunLoop>::share(loop);
  updateLoop(*e);
}

// Hands the instance to the best run loop it has, or back to the thread.
// Registering with the new loop comes before leaving the old one, so no tick
// period is lost; the UI mutex keeps the two from overlapping.
void IdleDriver::updateLoop(Entry& e) {
  Linux::IRunLoop* want = e.loops[kViewLoop] ? e.loops[kViewLoop].get() : e.loops[kContextLoop].get();
  if (want == e.activeLoop) return;
  Linux::IRunLoop* old = e.activeLoop;
  e.activeLoop = nullptr;
  if (want && want->registerTimer(e.handler, kIntervalMs) == kResultOk) e.activeLoop = want;
  if (old) old->unregisterTimer(e.handler);
  // A loop that refused the timer leaves the instance on the thread.
}

void IdleDriver::tick(std::unique_lock<std::mutex>& lock, Entry& e) {
  IPlugVST3* plug = e.plug;
  ++e.busy;
  e.busyThread = std::this_thread::get_id();
  lock.unlock();
  plug->idleTick();
  lock.lock();
  --e.busy;
  cv_.notify_all();
}

void IdleDriver::tickFromLoop(TimerHandler* handler) {
  std::unique_lock lock(mutex_);
  Entry* e = handler->entry;
  if (!e || e->activeLoop == nullptr) return;
  tick(lock, *e);
}

void IdleDriver::threadMain(unsigned generation) {
  using clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  auto next = clock::now() + std::chrono::milliseconds(kIntervalMs);
  std::vector<IPlugVST3*> due;
  while (generation_ == generation) {
    cv_.wait_until(lock, next, [&] { return generation_ != generation; });
    if (generation_ != generation) break;
    auto now = clock::now();
    if (now < next) continue;
    next += std::chrono::milliseconds(kIntervalMs);
    if (next <= now) next = now + std::chrono::milliseconds(kIntervalMs);  // no catch-up bursts
    due.clear();
    for (auto& e : entries_)
      if (!e->activeLoop) due.push_back(e->plug);
    for (IPlugVST3* plug : due) {
      // The list may have changed while the previous tick ran unlocked.
      Entry* e = find(plug);
      if (!e || e->activeLoop || generation_ != generation) continue;
      tick(lock, *e);
    }
  }
}

bool IdleDriver::threadRunning() {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

bool IdleDriver::onRunLoop(IPlugVST3* plug) {
  std::lock_guard lock(mutex_);
  Entry* e = find(plug);
  return e && e->activeLoop;
}

}  // namespace iplug::detail
