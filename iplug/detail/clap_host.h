// What a CLAP instance uses of its host: the host's extension tables, asked
// for once in init, and a bridge through which the framework's own host
// calls reach the host.
//
// The framework makes its host calls through VST 3 shaped objects: edits and
// setDirty through a component handler (HostCalls), resize requests through
// a view's frame, timers and descriptors through a run loop (the idle driver
// and the editor's view). The bridge is all of these for a CLAP host:
// - edits go into the edit queue, which process or flush turns into output
//   events, and the host is asked for a flush;
// - setDirty becomes state.mark_dirty on the main thread; made on another
//   thread it waits for the next main-thread call into the plug-in (the host
//   is asked for one);
// - a view's resize request becomes gui.request_resize;
// - timers and descriptors are the host's timer and descriptor support, and
//   the plug-in's on_timer and on_fd run the registered handlers.
// Batches of host calls may be made after the instance has gone (see
// HostCalls); the bridge is reference counted and detached in destroy, after
// which it makes no host call.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iplug/clap/clap.h"
#include "iplug/detail/clap_edit_queue.h"
#include "iplug/vst3/vst3.h"

namespace iplug::detail {

struct ClapHostExtensions {
  const clap::Host* host = nullptr;
  const clap::HostParams* params = nullptr;
  const clap::HostState* state = nullptr;
  const clap::HostGui* gui = nullptr;
  const clap::HostTimerSupport* timers = nullptr;
  const clap::HostPosixFdSupport* fds = nullptr;
  const clap::HostThreadCheck* threadCheck = nullptr;
  const clap::HostLog* log = nullptr;
  const clap::HostTrackInfo* trackInfo = nullptr;
  const clap::HostAudioPorts* audioPorts = nullptr;
  // The thread init ran on: the main thread, when the host cannot say.
  std::thread::id mainThread;

  // Every extension the binding uses that the host offers (the rest stay
  // null), asked on the calling thread, which counts as the main thread.
  static ClapHostExtensions query(const clap::Host* host);
  bool onMainThread() const;
};

class ClapHostBridge final : public vst3::IComponentHandler,
                             public vst3::IComponentHandler2,
                             public vst3::IPlugFrame,
                             public vst3::Linux::IRunLoop {
 public:
  // `logName` starts the lines written to stderr when the host has no log.
  ClapHostBridge(const ClapHostExtensions& host, std::string logName);
  ClapHostBridge(const ClapHostBridge&) = delete;
  ClapHostBridge& operator=(const ClapHostBridge&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue normalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(vst3::int32 flags) override;

  vst3::tresult setDirty(vst3::TBool state) override;
  vst3::tresult requestOpenEditor(vst3::FIDString name) override;
  vst3::tresult startGroupEdit() override;
  vst3::tresult finishGroupEdit() override;

  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

  vst3::tresult registerEventHandler(vst3::Linux::IEventHandler* handler, vst3::Linux::FileDescriptor fd) override;
  vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::Linux::TimerInterval ms) override;
  vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override;

  // The plug-in's timer and descriptor callbacks (main thread): run the
  // handler registered for it, if any.
  void onTimer(clap::Id timerId);
  void onFd(int fd);
  // Main-thread host calls made on another thread, made now (main thread).
  void deliverDeferred();
  // A descriptor of the bridge's own on the host's loop, written when a
  // main-thread call is deferred: it reaches the main thread where a host
  // never calls on_main_thread and has stopped our timers (Qtractor after
  // an editor closed). Opened in init, given back before detach (main
  // thread); closed with the bridge.
  void openWake();
  void closeWake();
  // Asks the host for a flush (any thread but the audio thread).
  void requestFlush();
  // A message the user should see (any thread but the audio thread).
  void log(std::int32_t severity, const std::string& text);

  ClapEditQueue& edits() { return edits_; }
  // From now on no host call; waits for the ones under way (main thread).
  void detach();

 private:
  ~ClapHostBridge();
  // Guards one host call: false once detached.
  class Call;

  const ClapHostExtensions host_;
  const std::string logName_;
  std::atomic<vst3::uint32> refs_{1};
  std::atomic<bool> attached_{true};
  std::atomic<int> inFlight_{0};
  std::atomic<bool> dirtyPending_{false};
  int wakeFd_ = -1;                     // set before any other thread has the bridge
  std::atomic<bool> wakeRegistered_{false};
  ClapEditQueue edits_;

  struct Timer {
    clap::Id id;
    vst3::Ptr<vst3::Linux::ITimerHandler> handler;
  };
  struct Fd {
    int fd;
    vst3::Ptr<vst3::Linux::IEventHandler> handler;
  };
  std::mutex mutex_;  // guards timers_ and fds_ only; never held across a call out
  std::vector<Timer> timers_;
  std::vector<Fd> fds_;
};

}  // namespace iplug::detail
