// The host context handed to a plug-in's initialize (and to the factory's
// setHostContext): IHostApplication, IPlugInterfaceSupport and, when enabled,
// a Linux IRunLoop whose timers and fd handlers the caller pumps itself.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

class HostContext final : public vst3::IHostApplication,
                          public vst3::IPlugInterfaceSupport,
                          public vst3::Linux::IRunLoop {
 public:
  // Reference counted: a plug-in's factory keeps the context it was given for
  // as long as the factory lives (one per process, shared by every module
  // handle), so the context is a heap object that goes with its last
  // reference. `offerRunLoop` false hides IRunLoop, as hosts do that offer
  // none without an open editor (Ardour, for one).
  static vst3::Ptr<HostContext> make(bool offerRunLoop = false, std::string name = "LevelsInLine test host") {
    return vst3::Ptr<HostContext>::adopt(new HostContext(offerRunLoop, std::move(name)));
  }
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

  vst3::FUnknown* unknown() { return static_cast<vst3::IHostApplication*>(this); }

  // Run loop, on the caller's thread: fires every timer that is due (all of
  // them with `force`), and every fd handler whose fd is readable. Returns the
  // number of callbacks made.
  int pump(bool force = false);
  int timerCount() const;
  int handlerCount() const;
  // Interval of the first registered timer, 0 if none.
  vst3::uint64 firstTimerInterval() const;

  // FUnknown: one object, three interfaces.
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override;
  vst3::uint32 references() const { return refs_.load(); }

  // IHostApplication
  vst3::tresult getName(vst3::String128 name) override;
  vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;
  // IPlugInterfaceSupport
  vst3::tresult isPlugInterfaceSupported(const vst3::TUID iid) override;
  // Linux::IRunLoop
  vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd) override;
  vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval ms) override;
  vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

 private:
  HostContext(bool offerRunLoop, std::string name);
  ~HostContext();
  struct Timer {
    vst3::Linux::ITimerHandler* handler;
    vst3::uint64 ms;
    std::chrono::steady_clock::time_point due;
  };
  struct Handler {
    vst3::Linux::IEventHandler* handler;
    int fd;
  };
  bool offerRunLoop_;
  std::string name_;
  mutable std::mutex mutex_;
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace vst3host
