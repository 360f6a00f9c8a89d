// The framework base of a plug-in instance: at once the VST 3 component, its
// edit controller and its audio processor. A plug-in derives from IPlugVST3,
// overrides the hooks it needs and defines iplug::MakePlug.
//
// Threads, and how the framework keeps the non-audio hooks apart:
// - Audio thread: process -> ProcessBlock. It never blocks; parameter values
//   are atomics and the processing set-up is guarded by a flag the audio thread
//   only tries (a block that meets a reconfiguration in progress is silent).
// - OnIdle, the state calls (SerializeState/UnserializeState), the component
//   handler change and the editor (OpenWindow/CloseWindow and whatever the
//   editor does while holding LockUI()) all run under one per-instance
//   recursive "UI" lock, so they never run at the same time on one instance,
//   whichever thread calls them.
// - OnIdle runs every 20 ms: on the host's UI thread through the host's Linux
//   run loop when the host offers one (host context or a view's frame),
//   otherwise on the framework's one idle thread that serves every instance of
//   the process.
// - The editor lives on the host's UI thread and its run loop: the view
//   ("editor", X11EmbedWindowID) is attached only when the host offers a run
//   loop, which then drives OnEditorTimer every kEditorTimerMs and
//   OnEditorFdReady when the editor's descriptor is readable (both under the
//   UI lock), and takes over the idle step until the view is removed.
//
// The rule for calls into the host (component handler, streams, run loops,
// the view's frame): never while holding a lock of ours, and never from the
// audio thread. A host may forward any call to its UI thread and wait there,
// while its UI thread waits for one of our locks. So the framework reads a
// state stream before it takes the UI lock and writes one after releasing it,
// registers run-loop timers with its own mutex released, and queues edits,
// setDirty and the view's resize requests made under the UI lock until the
// lock is released (UILock).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Config.h"
#include "IByteChunk.h"
#include "IParam.h"
#include "detail/host_calls.h"
#include "vst3/vst3.h"

namespace iplug {

namespace detail {
struct Binding;
class IdleDriver;
class ComponentPart;
class ProcessorPart;
class ControllerPart;
class PlugView;
class ProcessCore;
class ClapPlugin;
}  // namespace detail

// The editor's frame period on a host run loop (about 60 Hz).
inline constexpr int kEditorTimerMs = 16;

class IPlugVST3 {
 public:
  IPlugVST3(const InstanceInfo& info, const Config& config);
  virtual ~IPlugVST3();
  IPlugVST3(const IPlugVST3&) = delete;
  IPlugVST3& operator=(const IPlugVST3&) = delete;

  // ---- hooks -----------------------------------------------------------
  // The editor: the view was attached to `parent` (an X11 window id on Linux);
  // returns the plug-in's own view handle or null. Called under the UI mutex.
  virtual void* OpenWindow(void* parent);
  virtual void CloseWindow();
  // While the view is attached, on the host's run loop under the UI lock:
  // the editor's frame step every kEditorTimerMs, and "the editor's
  // descriptor (GetEditorFd) is readable". Default: nothing.
  virtual void OnEditorTimer();
  virtual void OnEditorFdReady();
  // The descriptor the open editor wants watched (its window system
  // connection), or -1. Asked right after OpenWindow, under the UI lock.
  virtual int GetEditorFd() const;
  // A key the host passes to the attached view (IPlugView::onKeyDown / onKeyUp)
  // rather than letting the editor's window take the keyboard focus: the
  // UTF-16 character (0 for none), VST 3's virtual key code and modifier bits.
  // Under the UI lock. True only when the editor used the key (the host then
  // leaves it alone). Default: false.
  virtual bool OnKeyDown(char16_t key, int keyCode, int modifiers);
  virtual bool OnKeyUp(char16_t key, int keyCode, int modifiers);
  // The host proposes an editor size; adjust it and return true if allowed.
  virtual bool ConstrainEditorResize(int& w, int& h) const;
  // Appends the saved state to `chunk`. Default: the parameters.
  virtual bool SerializeState(IByteChunk& chunk) const;
  // Reads the state at startPos; returns the position after it, or -1.
  virtual int UnserializeState(const IByteChunk& chunk, int startPos);
  // Every 20 ms on a non-audio thread (see above).
  virtual void OnIdle();
  // Component state restore: reads the whole stream, UnserializeState(chunk,
  // 0), then the 32-bit bypass word after the chunk. Overrides call this.
  virtual vst3::tresult setState(vst3::IBStream* state);
  // Channel context from the host; keeps the track name (GetTrackName).
  virtual vst3::tresult setChannelContextInfos(vst3::IAttributeList* list);
  // Audio thread. Two input and two output pointers always exist; see
  // IsChannelConnected for which carry audio. Default: copies input to output.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // After processing set-up and when processing is switched off, while no
  // block runs.
  virtual void OnReset();
  // After a successful state restore; the editor refreshes here. Default:
  // nothing.
  virtual void OnRestoreState();
  // An interface of the plug-in's own that a host asks any face of the
  // instance for (queryInterface) and the framework does not answer: the
  // instance's object for `iid` (an Extension<I> member, iplug/Extension.h),
  // or null. The framework adds the reference. Any thread. Default: null.
  virtual vst3::FUnknown* QueryExtension(const vst3::TUID iid);

  // ---- framework services ---------------------------------------------
  const Config& GetConfig() const { return config_; }
  int NParams() const { return static_cast<int>(params_.size()); }
  IParam* GetParam(int idx) { return idx >= 0 && idx < NParams() ? params_[idx].get() : nullptr; }
  const IParam* GetParam(int idx) const { return idx >= 0 && idx < NParams() ? params_[idx].get() : nullptr; }
  // The parameter a host's id names (a parameter's id is its index), or null.
  IParam* GetParamById(std::uint32_t id) { return GetParam(id < 0x7FFFFFFF ? static_cast<int>(id) : -1); }
  const IParam* GetParamById(std::uint32_t id) const { return GetParam(id < 0x7FFFFFFF ? static_cast<int>(id) : -1); }

  // One float64 plain value per parameter, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // Reads what SerializeParams wrote; returns the position after it or -1.
  int UnserializeParams(const IByteChunk& chunk, int startPos);

  // Processing context, as set up by the host (0 before any set-up).
  double GetSampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
  int GetBlockSize() const { return blockSize_.load(std::memory_order_relaxed); }
  // For the block being processed: does channel chIdx of the input or output
  // carry audio (host buffer present on an active bus)?
  bool IsChannelConnected(ERoute dir, int chIdx) const;

  // The processor's bypassed mark (a bypassed instance passes audio through
  // without calling ProcessBlock).
  bool GetBypassed() const { return bypassed_.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }

  // The controller's parameter values by VST 3 ID: 0..NParams()-1 and
  // kBypassParamId. Unknown IDs are refused / read as 0.
  vst3::tresult setParamNormalized(vst3::ParamID id, double value);
  double getParamNormalized(vst3::ParamID id) const;

  // Telling the host about edits (UI thread; nothing without a handler).
  // Under the UI lock the call reaches the host when the lock is released.
  void BeginInformHostOfParamChange(int idx);
  void InformHostOfParamChange(int idx, double normalized);
  void EndInformHostOfParamChange(int idx);
  // Sets the parameter from the editor and tells the host (inside a gesture
  // the caller opened with BeginInformHostOfParamChange).
  void SendParameterValueFromUI(int idx, double normalized);
  // IComponentHandler2::setDirty(true), if the host's handler offers it;
  // delivered like the edits above.
  void InformHostOfStateChange();
  // Whether the host gave the controller a component handler.
  bool HasComponentHandler() const { return hostCalls_.hasHandler(); }
  // The host context given to initialize, else the factory's, else null.
  vst3::Ptr<vst3::FUnknown> GetHostContext() const;

  // The track name the host last gave setChannelContextInfos.
  std::string GetTrackName() const;

  // Editor size in points, reported to the host (in pixels: points times
  // GetEditorScale, as X11 views are measured).
  void SetEditorSize(int w, int h);
  int GetEditorWidth() const { return editorWidth_.load(std::memory_order_relaxed); }
  int GetEditorHeight() const { return editorHeight_.load(std::memory_order_relaxed); }
  // The editor asks for a new size in points; true if it was taken. When it
  // differs from the size before, the attached view's frame is asked to
  // resize the view (IPlugFrame::resizeView), with no lock of ours held:
  // under the UI lock the request goes out when the lock is released (the
  // editor's own window then follows its parent).
  bool EditorResizeFromUI(int w, int h);
  // Pixels per point of the view: the host's content scale factor
  // (IPlugViewContentScaleSupport), 1 until the host gives one.
  float GetEditorScale() const { return editorScale_.load(std::memory_order_relaxed); }

  // Stops OnIdle for good; waits for a running idle step. Call it first in the
  // derived destructor.
  void StopIdleTimer();
  // The per-instance UI lock (recursive). Editor code holds it while it
  // touches the instance outside OpenWindow/CloseWindow. When the outermost
  // hold on a thread ends, the host calls that thread queued meanwhile are
  // made, with no lock held.
  class UILock {
   public:
    explicit UILock(const IPlugVST3& plug);
    ~UILock() { unlock(); }
    UILock(const UILock&) = delete;
    UILock& operator=(const UILock&) = delete;
    // Ends the hold early (then delivers as above).
    void unlock();
    // The outermost hold ends without making this thread's queued host
    // calls: the caller takes them (TakeHostCalls) and makes them later.
    void keepHostCalls() { deliver_ = false; }

   private:
    const IPlugVST3* plug_;
    bool deliver_ = true;
  };
  UILock LockUI() const { return UILock(*this); }
  // Whether the calling thread holds the UI lock.
  bool HoldsUILock() const { return uiOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 protected:
  // For a plug-in that wants the default pass-through with its own buffers.
  static void PassThrough(double** inputs, double** outputs, int nFrames, bool in2, bool out2);

 private:
  friend struct detail::Binding;
  friend class detail::IdleDriver;
  friend class detail::ComponentPart;
  friend class detail::ProcessorPart;
  friend class detail::ControllerPart;
  friend class detail::PlugView;
  friend class detail::ProcessCore;
  friend class detail::ClapPlugin;

  vst3::tresult getComponentState(vst3::IBStream* state);
  // One idle step under the UI lock; returns the host calls it queued, for
  // the driver to make once it no longer counts as ticking this instance.
  // `editorToo`: the host's loop does not run, so an open editor's frame
  // step comes with it.
  detail::HostCalls::Batch idleTick(bool editorToo);

  Config config_;
  std::vector<std::unique_ptr<IParam>> params_;
  std::atomic<double> bypassParam_{0.0};
  std::atomic<bool> bypassed_{false};
  std::atomic<double> sampleRate_{0.0};
  std::atomic<int> blockSize_{0};
  std::atomic<bool> connected_[2][2] = {{true, true}, {true, true}};
  std::atomic<int> editorWidth_{0};
  std::atomic<int> editorHeight_{0};
  std::atomic<float> editorScale_{1.0f};
  std::atomic<bool> viewAttached_{false};  // written under uiMutex_

  // Makes a queued host call now unless this thread holds the UI lock.
  void deliverUnlessLocked() const;

  mutable std::recursive_mutex uiMutex_;
  mutable int uiDepth_ = 0;                      // holds on the owning thread; under uiMutex_
  mutable std::atomic<std::thread::id> uiOwner_{};
  mutable detail::HostCalls hostCalls_;
  vst3::Ptr<vst3::FUnknown> factoryContext_;    // fixed at construction
  vst3::Ptr<vst3::FUnknown> initContext_;       // under uiMutex_

  mutable std::mutex contextMutex_;
  std::string trackName_;  // under contextMutex_

  std::unique_ptr<detail::ProcessCore> core_;
  std::unique_ptr<detail::Binding> binding_;
};

}  // namespace iplug
