// A component handler that records everything a plug-in tells its host:
// edits (begin/perform/end), restart requests and setDirty, with the thread
// each call came from. Implements IComponentHandler and IComponentHandler2.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

struct HandlerEvent {
  enum Kind { BeginEdit, PerformEdit, EndEdit, Restart, SetDirty, RequestOpenEditor, StartGroupEdit, FinishGroupEdit };
  Kind kind;
  vst3::ParamID id = 0;
  double value = 0;       // PerformEdit: the normalised value; SetDirty: 0 or 1
  vst3::int32 flags = 0;  // Restart: the flags
  std::thread::id thread;
};

class RecordingHandler : public vst3::IComponentHandler, public vst3::IComponentHandler2 {
 public:
  RecordingHandler() = default;
  RecordingHandler(const RecordingHandler&) = delete;
  RecordingHandler& operator=(const RecordingHandler&) = delete;

  // A handler without IComponentHandler2 (no setDirty), as some hosts give.
  void offerHandler2(bool offer) { offerHandler2_ = offer; }
  // Passes each performEdit on to `to` as well, as a host carries its
  // editor's edits to the processor. Set before the plug-in can edit; empty
  // stops it.
  void forwardEdits(std::function<void(vst3::ParamID, double)> to);

  std::vector<HandlerEvent> events() const;
  // The events recorded so far, which are then forgotten.
  std::vector<HandlerEvent> take();
  int count(HandlerEvent::Kind kind) const;
  void clear();
  // Waits until `pred(events)` holds or `timeout` passes; returns whether it held.
  bool waitFor(const std::function<bool(const std::vector<HandlerEvent>&)>& pred,
               std::chrono::milliseconds timeout) const;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  // Owned by the caller; the count only tracks the plug-in's references.
  vst3::uint32 addRef() override { return ++refs_; }
  vst3::uint32 release() override { return --refs_; }
  vst3::uint32 references() const { return refs_.load(); }

  vst3::tresult beginEdit(vst3::ParamID id) override;
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::tresult endEdit(vst3::ParamID id) override;
  vst3::tresult restartComponent(vst3::int32 flags) override;
  vst3::tresult setDirty(vst3::TBool state) override;
  vst3::tresult requestOpenEditor(vst3::FIDString name) override;
  vst3::tresult startGroupEdit() override;
  vst3::tresult finishGroupEdit() override;

 private:
  vst3::tresult record(HandlerEvent e);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<HandlerEvent> events_;
  std::function<void(vst3::ParamID, double)> forward_;
  std::atomic<bool> offerHandler2_{true};
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace vst3host
