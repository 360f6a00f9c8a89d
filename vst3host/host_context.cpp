/*
 * Answers a plug-in's questions about its host and keeps the timers and fd handlers it registers.
 * Registration takes a reference under the mutex and unregistration gives it back. Nothing fires
 * by itself: callbacks happen when the owner calls pump(), which collects what is due under the
 * lock and then calls out without it. Messages and attribute lists are also created here on
 * request.
 */
#include "host_context.h"

#include <poll.h>

#include "attribute_list.h"

namespace vst3host {

using namespace vst3;

HostContext::HostContext(bool offerRunLoop, std::string name)
    : offerRunLoop_(offerRunLoop), name_(std::move(name)) {}

HostContext::~HostContext() {
  // A plug-in that is gone must have unregistered; drop its handlers
  // regardless (their references are the plug-in's business).
  std::lock_guard<std::mutex> l(mutex_);
  // Gives back the references taken at registration.
  for (auto& t : timers_) t.handler->release();
  for (auto& h : handlers_) h.handler->release();
}

uint32 HostContext::release() {
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

tresult HostContext::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // Each of the three bases brings its own FUnknown, so FUnknown requests go through
  // IHostApplication, the same path unknown() takes, and yield one identity for the object.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IHostApplication::iid)) {
    *obj = static_cast<IHostApplication*>(this);
  } else if (sameUid(iid, IPlugInterfaceSupport::iid)) {
    *obj = static_cast<IPlugInterfaceSupport*>(this);
  } else if (offerRunLoop_ && sameUid(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
  } else {
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

tresult HostContext::getName(String128 name) {
  if (!name) return kInvalidArgument;
  toUtf16(name_, name, 128);
  return kResultOk;
}

// Both IDs must name the same interface, either IMessage or IAttributeList; other pairs get
// kResultFalse and a null *obj. detach() passes the creation reference to the caller, who must
// release it; without it the temporary Ptr would drop the new object at the end of the statement.
tresult HostContext::createInstance(TUID cid, TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  // Class IDs of the host-created objects are their interface IDs.
  if (sameUid(cid, IMessage::iid) && sameUid(iid, IMessage::iid)) {
    *obj = static_cast<IMessage*>(Message::make().detach());
    return kResultOk;
  }
  if (sameUid(cid, IAttributeList::iid) && sameUid(iid, IAttributeList::iid)) {
    *obj = static_cast<IAttributeList*>(AttributeList::make().detach());
    return kResultOk;
  }
  return kResultFalse;
}

tresult HostContext::isPlugInterfaceSupported(const TUID iid) {
  static const Uid kSupported[] = {IComponent::iid,          IAudioProcessor::iid,
                                   IEditController::iid,     IConnectionPoint::iid,
                                   IInfoListener::iid,       IProcessContextRequirements::iid};
  for (const Uid& u : kSupported)
    if (sameUid(iid, u)) return kResultTrue;
  return kResultFalse;
}

tresult HostContext::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  handler->addRef();
  handlers_.push_back({handler, fd});
  return kResultOk;
}

tresult HostContext::unregisterEventHandler(Linux::IEventHandler* handler) {
  std::lock_guard<std::mutex> l(mutex_);
  // Removes the first match and stops, so a handler registered for two fds needs two calls.
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->handler == handler) {
      it->handler->release();
      handlers_.erase(it);
      return kResultOk;
    }
  }
  return kInvalidArgument;
}

tresult HostContext::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
  if (!handler || ms == 0) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  handler->addRef();
  // First due one full interval from now, not at once. An interval of 0 was refused above, as it
  // would be due on each pump.
  timers_.push_back({handler, ms, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)});
  return kResultOk;
}

tresult HostContext::unregisterTimer(Linux::ITimerHandler* handler) {
  std::lock_guard<std::mutex> l(mutex_);
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->handler == handler) {
      it->handler->release();
      timers_.erase(it);
      return kResultOk;
    }
  }
  return kInvalidArgument;
}

int HostContext::pump(bool force) {
  // Callbacks run without the lock: a handler may (un)register from inside.
  std::vector<Linux::ITimerHandler*> dueTimers;
  std::vector<Handler> ready;
  {
    std::lock_guard<std::mutex> l(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto& t : timers_) {
      // force applies to timers alone; fd handlers still need a readable fd.
      if (force || now >= t.due) {
        // Counted from now rather than from the old due time, so missed ticks are not made up: a
        // 30 ms timer due at 100 and pumped at 175 fires once and is next due at 205.
        t.due = now + std::chrono::milliseconds(t.ms);
        // Keeps the handler alive through the unlocked calls below, even if a callback unregisters
        // it.
        t.handler->addRef();
        dueTimers.push_back(t.handler);
      }
    }
    for (auto& h : handlers_) {
      pollfd p{h.fd, POLLIN, 0};
      // A timeout of 0 makes this a check without waiting, so the lock is not held for a quiet fd.
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        h.handler->addRef();
        ready.push_back(h);
      }
    }
  }
  int calls = 0;
  // Tells whether a collected timer is still registered, since an earlier callback in this pass
  // may have removed it. It locks just for the lookup, leaving onTimer() free to call back into
  // the register methods.
  auto stillTimer = [this](Linux::ITimerHandler* h) {
    std::lock_guard<std::mutex> l(mutex_);
    for (auto& t : timers_)
      if (t.handler == h) return true;
    return false;
  };
  for (auto* h : dueTimers) {
    if (stillTimer(h)) {
      h->onTimer();
      ++calls;
    }
    // Runs for skipped timers too, matching the addRef made while collecting.
    h->release();
  }
  for (auto& r : ready) {
    r.handler->onFDIsSet(r.fd);
    r.handler->release();
    ++calls;
  }
  return calls;
}

int HostContext::timerCount() const {
  std::lock_guard<std::mutex> l(mutex_);
  return static_cast<int>(timers_.size());
}

int HostContext::handlerCount() const {
  std::lock_guard<std::mutex> l(mutex_);
  return static_cast<int>(handlers_.size());
}

uint64 HostContext::firstTimerInterval() const {
  std::lock_guard<std::mutex> l(mutex_);
  return timers_.empty() ? 0 : timers_.front().ms;
}

}  // namespace vst3host
