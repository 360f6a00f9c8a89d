/*
 * Lets code written for a VST 3 host talk to a CLAP host. Parameter edits go into a queue and the
 * host is asked to flush it; a dirty mark made off the main thread is stored and delivered once
 * the host's loop has been woken. Timers and descriptors are registered with the host under the
 * handler's name, and the host's ticks are passed back to that handler. A Call object brackets the
 * requests made to the host, so detach can turn new ones away and wait for those under way.
 */
#include "iplug/detail/clap_host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace iplug::detail {

using namespace vst3;

namespace {

// The cast is unchecked, so T must be the struct that belongs to id. Null means the host lacks the
// extension, which is why its users test the pointer, and the function in it, before a call.
template <class T>
const T* extension(const clap::Host* host, const char* id) {
  if (!host || !host->getExtension) return nullptr;
  return static_cast<const T*>(host->getExtension(host, id));
}

// Host calls this thread is making through any bridge: a bridge detached
// from inside one of them does not wait for it. Initial-exec, as
// ThreadRules.cpp says why: no allocation on a thread's first use.
__attribute__((tls_model("initial-exec"))) thread_local int tCallsHere = 0;

}  // namespace

ClapHostExtensions ClapHostExtensions::query(const clap::Host* host) {
  ClapHostExtensions e;
  e.host = host;
  // Records the calling thread as the main one, so query must run on the host's main thread;
  // onMainThread falls back on this when the host has no thread check.
  e.mainThread = std::this_thread::get_id();
  e.params = extension<clap::HostParams>(host, clap::kExtParams);
  e.state = extension<clap::HostState>(host, clap::kExtState);
  e.gui = extension<clap::HostGui>(host, clap::kExtGui);
  e.timers = extension<clap::HostTimerSupport>(host, clap::kExtTimerSupport);
  e.fds = extension<clap::HostPosixFdSupport>(host, clap::kExtPosixFdSupport);
  e.threadCheck = extension<clap::HostThreadCheck>(host, clap::kExtThreadCheck);
  e.log = extension<clap::HostLog>(host, clap::kExtLog);
  e.trackInfo = extension<clap::HostTrackInfo>(host, clap::kExtTrackInfo);
  // Hosts that know the extension only by its draft id are asked a second time under that name.
  if (!e.trackInfo) e.trackInfo = extension<clap::HostTrackInfo>(host, clap::kExtTrackInfoDraft);
  e.audioPorts = extension<clap::HostAudioPorts>(host, clap::kExtAudioPorts);
  return e;
}

bool ClapHostExtensions::onMainThread() const {
  if (threadCheck && threadCheck->isMainThread) return threadCheck->isMainThread(host);
  return std::this_thread::get_id() == mainThread;
}

// Held for the length of a host call; it converts to false once the bridge is detached, and then
// the host must not be touched. A refused Call is counted and uncounted like any other.
class ClapHostBridge::Call {
 public:
  explicit Call(ClapHostBridge& b) : b_(b) {
    // Counting comes before reading attached_, the mirror of detach, which clears attached_ and
    // then reads the count. So either this Call sees false or detach sees the count and waits. The
    // other way round, a thread could read true, detach could find 0 and return, and the call
    // would reach a host that is gone.
    b_.inFlight_.fetch_add(1);
    ++tCallsHere;
    ok_ = b_.attached_.load();
  }
  ~Call() {
    --tCallsHere;
    b_.inFlight_.fetch_sub(1);
  }
  explicit operator bool() const { return ok_; }

 private:
  ClapHostBridge& b_;
  bool ok_ = false;
};

ClapHostBridge::ClapHostBridge(const ClapHostExtensions& host, std::string logName)
    : host_(host), logName_(std::move(logName)) {}

tresult ClapHostBridge::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // FUnknown is a base of several of the interfaces here, so it is always answered through
  // IComponentHandler: one unambiguous cast, and the same pointer each time.
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IComponentHandler::iid)) {
    *obj = static_cast<IComponentHandler*>(this);
  } else if (sameUid(iid, IComponentHandler2::iid)) {
    *obj = static_cast<IComponentHandler2*>(this);
  } else if (sameUid(iid, IPlugFrame::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (sameUid(iid, Linux::IRunLoop::iid)) {
    *obj = static_cast<Linux::IRunLoop*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 ClapHostBridge::addRef() { return refs_.fetch_add(1) + 1; }

uint32 ClapHostBridge::release() {
  // fetch_sub returns the count before the subtraction. The result is kept in a local because no
  // member may be read after delete.
  const uint32 left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// ---- edits and the saved state's dirty mark ------------------------------------

tresult ClapHostBridge::beginEdit(ParamID id) {
  edits_.push({ClapEditQueue::kBegin, id, 0.0});
  requestFlush();
  return kResultOk;
}

tresult ClapHostBridge::performEdit(ParamID id, ParamValue normalized) {
  // False only when the value found no place at all: with 1008 of the 1024 places used it goes to
  // its parameter's latest slot, and is lost if all 8 slots belong to other parameters. The flush
  // is requested even then, since only the host's taking edits makes room.
  const bool taken = edits_.push({ClapEditQueue::kValue, id, normalized});
  requestFlush();
  return taken ? kResultOk : kResultFalse;
}

tresult ClapHostBridge::endEdit(ParamID id) {
  edits_.push({ClapEditQueue::kEnd, id, 0.0});
  requestFlush();
  return kResultOk;
}

// A CLAP host learns of new values from the events; nothing restarts.
tresult ClapHostBridge::restartComponent(int32) { return kNotImplemented; }

void ClapHostBridge::requestFlush() {
  Call call(*this);
  if (call && host_.params && host_.params->requestFlush) host_.params->requestFlush(host_.host);
}

tresult ClapHostBridge::setDirty(TBool state) {
  if (!state) return kResultOk;  // CLAP has no "clean again"
  if (host_.onMainThread()) {
    Call call(*this);
    if (call && host_.state && host_.state->markDirty) host_.state->markDirty(host_.host);
    return kResultOk;
  }
  // The flag is set before any wake-up, so a main thread that wakes at once finds it. Both routes
  // below may fire for one mark; deliverDeferred clears the flag as it reads it, so the second
  // finds nothing to do.
  dirtyPending_.store(true);
  Call call(*this);
  if (!call) return kResultOk;
  if (wakeRegistered_.load()) {
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);  // a full counter is already a wake-up
  }
  if (host_.host && host_.host->requestCallback) host_.host->requestCallback(host_.host);
  return kResultOk;
}

void ClapHostBridge::openWake() {
  if (wakeFd_ >= 0 || !host_.fds || !host_.fds->registerFd) return;
  // Non-blocking, so that neither a read of an empty counter nor a write to a full one can stall
  // its thread.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return;
  Call call(*this);
  // Set only after the host has accepted the descriptor; if it refuses, setDirty never writes to
  // it and relies on requestCallback alone.
  if (call && host_.fds->registerFd(host_.host, wakeFd_, clap::kPosixFdRead)) wakeRegistered_.store(true);
}

void ClapHostBridge::closeWake() {
  // The exchange makes a second call harmless. Call this before detach: afterwards the Call is
  // refused and the host is not told to drop the descriptor. It stays open until the destructor,
  // because another thread may have just seen the flag set and be about to write to it.
  if (!wakeRegistered_.exchange(false)) return;
  Call call(*this);
  if (call && host_.fds->unregisterFd) host_.fds->unregisterFd(host_.host, wakeFd_);
}

ClapHostBridge::~ClapHostBridge() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ClapHostBridge::deliverDeferred() {
  // The flag is cleared before the delivery, so a mark made meanwhile is kept for the next round.
  // Off the main thread setDirty would only set the flag and wake the loop again, so the mark is
  // not lost.
  if (dirtyPending_.exchange(false)) setDirty(1);
}

tresult ClapHostBridge::requestOpenEditor(FIDString) { return kNotImplemented; }
tresult ClapHostBridge::startGroupEdit() { return kNotImplemented; }
tresult ClapHostBridge::finishGroupEdit() { return kNotImplemented; }

// ---- the editor's size ---------------------------------------------------------

tresult ClapHostBridge::resizeView(IPlugView*, ViewRect* r) {
  if (!r || r->getWidth() <= 0 || r->getHeight() <= 0) return kInvalidArgument;
  Call call(*this);
  if (!call || !host_.gui || !host_.gui->requestResize) return kResultFalse;
  const bool taken = host_.gui->requestResize(host_.host, static_cast<std::uint32_t>(r->getWidth()),
                                              static_cast<std::uint32_t>(r->getHeight()));
  // True means only that the host took the request; the view gets its size when the host calls
  // guiSetSize, which leads to onSize.
  return taken ? kResultTrue : kResultFalse;
}

// ---- the host's main-thread loop ----------------------------------------------

tresult ClapHostBridge::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  Call call(*this);
  if (!call || !host_.fds || !host_.fds->registerFd) return kResultFalse;
  if (!host_.fds->registerFd(host_.host, fd, clap::kPosixFdRead | clap::kPosixFdError)) return kResultFalse;
  // The list shares ownership of the handler, so it lives at least until it is unregistered. It is
  // entered only after the host has agreed, and the host is called without the lock.
  Ptr<Linux::IEventHandler> h = Ptr<Linux::IEventHandler>::share(handler);
  std::lock_guard lock(mutex_);
  fds_.push_back(Fd{fd, std::move(h)});
  return kResultOk;
}

tresult ClapHostBridge::unregisterEventHandler(Linux::IEventHandler* handler) {
  // Every descriptor of this handler is moved here under the lock; the host calls and the dropping
  // of references come after it is released, since either may lead back into the bridge. After
  // detach the entries still go, only the host is not told.
  std::vector<Fd> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = fds_.begin(); it != fds_.end();) {
      if (it->handler.get() == handler) {
        gone.push_back(std::move(*it));
        it = fds_.erase(it);
      } else {
        ++it;
      }
    }
  }
  Call call(*this);
  for (const Fd& f : gone)
    if (call && host_.fds && host_.fds->unregisterFd) host_.fds->unregisterFd(host_.host, f.fd);
  return gone.empty() ? kResultFalse : kResultOk;
}

tresult ClapHostBridge::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
  if (!handler) return kInvalidArgument;
  Call call(*this);
  if (!call || !host_.timers || !host_.timers->registerTimer) return kResultFalse;
  clap::Id id = clap::kInvalidId;
  // Held between 1 ms and one minute: 0 becomes 1 and 100000 becomes 60000.
  const auto period = static_cast<std::uint32_t>(ms < 1 ? 1 : ms > 60000 ? 60000 : ms);
  if (!host_.timers->registerTimer(host_.host, period, &id) || id == clap::kInvalidId) return kResultFalse;
  Ptr<Linux::ITimerHandler> h = Ptr<Linux::ITimerHandler>::share(handler);
  std::lock_guard lock(mutex_);
  timers_.push_back(Timer{id, std::move(h)});
  return kResultOk;
}

tresult ClapHostBridge::unregisterTimer(Linux::ITimerHandler* handler) {
  // As with descriptors, one handler may own several timers; all of them leave the list under the
  // lock and are cancelled with the host outside it.
  std::vector<Timer> gone;
  {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->handler.get() == handler) {
        gone.push_back(std::move(*it));
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  Call call(*this);
  for (const Timer& t : gone)
    if (call && host_.timers && host_.timers->unregisterTimer) host_.timers->unregisterTimer(host_.host, t.id);
  return gone.empty() ? kResultFalse : kResultOk;
}

void ClapHostBridge::onTimer(clap::Id timerId) {
  // The copy keeps the handler alive through its own tick, and the lock is gone by then, so
  // onTimer may unregister its handler. A late tick for a timer already removed finds none and
  // does nothing.
  Ptr<Linux::ITimerHandler> h;
  {
    std::lock_guard lock(mutex_);
    for (const Timer& t : timers_)
      if (t.id == timerId) h = t.handler;
  }
  if (h) h->onTimer();
}

void ClapHostBridge::onFd(int fd) {
  // The test for fd >= 0 keeps a negative number from matching a wakeFd_ that was never opened.
  if (fd == wakeFd_ && fd >= 0) {
    // An eventfd is read as 8 bytes, which also resets its counter: three writes of 1 come out as
    // one 3, and the descriptor is quiet until the next write.
    std::uint64_t count = 0;
    (void)!::read(fd, &count, sizeof count);  // what it woke for, deliverDeferred has done
    return;
  }
  Ptr<Linux::IEventHandler> h;
  {
    std::lock_guard lock(mutex_);
    for (const Fd& f : fds_)
      if (f.fd == fd) h = f.handler;
  }
  if (h) h->onFDIsSet(fd);
}

// ---- messages and the end --------------------------------------------------------

void ClapHostBridge::log(std::int32_t severity, const std::string& text) {
  // After detach the text goes to stderr, as it does with a host that has no log.
  Call call(*this);
  if (call && host_.log && host_.log->log) {
    host_.log->log(host_.host, severity, text.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", logName_.c_str(), text.c_str());
  }
}

void ClapHostBridge::detach() {
  // Must come before the wait, or new calls could keep starting. With one call on this thread and
  // one on another the count is 2 against 1 here, so it waits until the other has ended.
  attached_.store(false);
  // A call under way on another thread ends before the host goes; one this
  // thread is inside of (the host detaching us from within it) cannot.
  while (inFlight_.load() > tCallsHere) std::this_thread::yield();
}

}  // namespace iplug::detail
