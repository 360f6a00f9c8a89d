/*
 * Keeps lists of timers and descriptor handlers and calls those that are due on the thread that
 * runs pump or wait. wait sleeps in poll and hands the result to pumpPolled; pump goes there
 * directly, without a result. pumpPolled picks the callbacks under the lock, then makes the calls
 * with the lock released, timers before descriptors. Each registration holds a reference to its
 * handler, and a pass takes one more for each callback it has picked.
 */
#include "run_loop.h"

#include <poll.h>

#include <algorithm>

namespace vst3host {

using namespace vst3;

RunLoop::~RunLoop() {
  // A plug-in must unregister before it goes; whatever is left is dropped.
  for (auto& t : timers_) t.handler->release();
  for (auto& h : handlers_) h.handler->release();
}

uint32 RunLoop::release() {
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

tresult RunLoop::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  handler->addRef();
  handlers_.push_back({handler, fd});
  return kResultOk;
}

tresult RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
  Linux::IEventHandler* gone = nullptr;
  {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.handler == handler; });
    // Only the first matching entry is removed, so a handler registered twice has to be
    // unregistered twice.
    if (it == handlers_.end()) return kInvalidArgument;
    gone = it->handler;
    handlers_.erase(it);
  }
  // Released outside the lock, because the last release may run the handler's destructor, which
  // could call back into this loop.
  gone->release();
  return kResultOk;
}

tresult RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
  if (!handler || ms == 0) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  handler->addRef();
  // The first call comes one full interval after registration, unless a forced pump makes it
  // sooner.
  timers_.push_back({handler, ms, Clock::now() + std::chrono::milliseconds(ms)});
  return kResultOk;
}

tresult RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
  Linux::ITimerHandler* gone = nullptr;
  {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
    if (it == timers_.end()) return kInvalidArgument;
    gone = it->handler;
    timers_.erase(it);
  }
  gone->release();
  return kResultOk;
}

// Lets pumpPolled check, just before a call, that an earlier callback has not removed this timer.
bool RunLoop::stillTimer(Linux::ITimerHandler* h) const {
  std::lock_guard<std::mutex> l(mutex_);
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == h; });
}

bool RunLoop::stillHandler(Linux::IEventHandler* h) const {
  std::lock_guard<std::mutex> l(mutex_);
  return std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& x) { return x.handler == h; });
}

int RunLoop::pump(bool force) { return pumpPolled(force, nullptr); }

int RunLoop::pumpPolled(bool force, const std::vector<pollfd>* polled) {
  // Callbacks run without the lock: a handler may (un)register from inside,
  // and one unregistered by an earlier callback of this pass is skipped.
  std::vector<Linux::ITimerHandler*> due;
  std::vector<Handler> ready;
  {
    std::lock_guard<std::mutex> l(mutex_);
    const auto now = Clock::now();
    for (auto& t : timers_) {
      if (force || now >= t.due) {
        // Counting from the old due time keeps the rhythm: with a 10 ms interval, a timer due at
        // 100 and called at 103 is next due at 110. Called at 135, it would get 110, already past,
        // so the next line makes it 145 and the missed calls are dropped.
        t.due += std::chrono::milliseconds(t.ms);
        if (t.due <= now) t.due = now + std::chrono::milliseconds(t.ms);  // no catch-up bursts
        // This reference keeps the handler alive until its turn, even if an earlier callback
        // unregisters it.
        t.handler->addRef();
        due.push_back(t.handler);
      }
    }
    // The descriptors' readiness as the caller's poll found it, unless the
    // handlers changed since; otherwise polled now, without waiting.
    std::vector<pollfd> fds;
    // wait polls without the lock, so handlers may have come or gone meanwhile. The polled list is
    // used only if it has the same length and the same descriptor at each place.
    bool same = polled && polled->size() == handlers_.size();
    for (std::size_t i = 0; same && i < handlers_.size(); ++i) same = (*polled)[i].fd == handlers_[i].fd;
    if (same) {
      fds = *polled;
    } else {
      for (auto& h : handlers_) fds.push_back(pollfd{h.fd, POLLIN, 0});
      if (!fds.empty()) ::poll(fds.data(), fds.size(), 0);
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // poll reports POLLHUP and POLLERR even though only POLLIN was asked for; the handler is
      // called for them too, so it can notice a closed or broken descriptor.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        // fds was filled or matched in the order of handlers_ and the lock is still held, so index
        // i means the same entry in both.
        handlers_[i].handler->addRef();
        ready.push_back(handlers_[i]);
      }
    }
  }
  int calls = 0;
  const auto timed = [&](auto&& call) {
    const auto t0 = Clock::now();
    call();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    callbackSeconds_ += took;
    longestCallback_ = std::max(longestCallback_, took);
    ++calls;
  };
  for (auto* h : due) {
    if (stillTimer(h)) timed([&] { h->onTimer(); });
    // Gives back the pass's own reference, whether or not the call was made.
    h->release();
  }
  for (auto& r : ready) {
    if (stillHandler(r.handler)) timed([&] { r.handler->onFDIsSet(r.fd); });
    r.handler->release();
  }
  return calls;
}

int RunLoop::wait(int maxMs) {
  std::vector<pollfd> fds;
  // A negative maxMs becomes 0 here, since poll would take it as a wait without limit.
  int timeout = maxMs < 0 ? 0 : maxMs;
  {
    std::lock_guard<std::mutex> l(mutex_);
    const auto now = Clock::now();
    for (auto& t : timers_) {
      // Rounded up: a timer due in under a millisecond is waited for, not
      // polled for in a busy loop.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
      // The nearest timer shortens the wait: with maxMs 50 and a timer due in 0.4 ms, left is 1
      // and so is the timeout. An overdue timer makes it 0.
      timeout = std::min<int>(timeout, left < 0 ? 0 : static_cast<int>(left));
    }
    for (auto& h : handlers_) fds.push_back(pollfd{h.fd, POLLIN, 0});
  }
  // A failed poll, for example one interrupted by a signal, counts as nothing readable; timers
  // that are due still run.
  if (::poll(fds.data(), fds.size(), timeout) < 0)
    for (auto& f : fds) f.revents = 0;
  return pumpPolled(false, &fds);
}

int RunLoop::timerCount() const {
  std::lock_guard<std::mutex> l(mutex_);
  return static_cast<int>(timers_.size());
}

int RunLoop::handlerCount() const {
  std::lock_guard<std::mutex> l(mutex_);
  return static_cast<int>(handlers_.size());
}

std::vector<uint64> RunLoop::timerIntervals() const {
  std::lock_guard<std::mutex> l(mutex_);
  std::vector<uint64> v;
  for (auto& t : timers_) v.push_back(t.ms);
  return v;
}

std::vector<int> RunLoop::watchedFds() const {
  std::lock_guard<std::mutex> l(mutex_);
  std::vector<int> v;
  for (auto& h : handlers_) v.push_back(h.fd);
  return v;
}

}  // namespace vst3host
