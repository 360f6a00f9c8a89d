// The view a host gets from createView("editor"): the plug-in's editor inside
// the host's X11 window, driven by the host's Linux run loop.
//
// - attached(parent, "X11EmbedWindowID") needs a run loop (the frame's, else
//   the host context's): without one there is no thread to draw on and the
//   call fails. Otherwise the idle step moves onto that loop, OpenWindow runs
//   under the UI lock, and then (no lock held) a timer of kEditorTimerMs and a
//   handler for the editor's descriptor are registered with the loop. Their
//   callbacks run OnEditorTimer / OnEditorFdReady under the UI lock.
// - removed() unregisters both, runs CloseWindow under the UI lock and hands
//   the idle step back.
// - Sizes: the framework's editor size is in points; the view speaks pixels
//   (points times the host's content scale factor, 1 until it gives one).
//   getSize reports it, checkSizeConstraint asks ConstrainEditorResize,
//   onSize records what the host set. The editor's own resize requests go to
//   the frame through the framework's host calls (EditorResizeFromUI).
// - Keys a host passes in (onKeyDown/onKeyUp) go to OnKeyDown/OnKeyUp under
//   the UI lock while the editor is open; kResultTrue only for keys it used.
//
// Every view call comes on the host's UI thread. The view holds a reference on
// the instance, so the instance outlives it.
#pragma once

#include <atomic>

#include "iplug/vst3/vst3.h"

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

class PlugView final : public vst3::IPlugView, public vst3::IPlugViewContentScaleSupport {
 public:
  explicit PlugView(IPlugVST3& plug);
  PlugView(const PlugView&) = delete;
  PlugView& operator=(const PlugView&) = delete;

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float distance) override;
  vst3::tresult onKeyDown(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult onKeyUp(vst3::char16 key, vst3::int16 keyCode, vst3::int16 modifiers) override;
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool state) override;
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override;
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

  vst3::tresult setContentScaleFactor(float factor) override;

 private:
  class LoopHandler;
  ~PlugView();

  // Undoes attached(): unregisters, closes the editor, hands the idle step
  // back. Nothing when not attached.
  void detach();
  void onTimer();
  void onFd();
  int toPixels(int points) const;
  int toPoints(int pixels) const;

  IPlugVST3& plug_;
  std::atomic<vst3::uint32> refs_{1};
  vst3::Ptr<vst3::IPlugFrame> frame_;
  // While attached: the loop holding our timer (and fd handler), and the
  // object registered with it.
  vst3::Ptr<vst3::Linux::IRunLoop> loop_;
  LoopHandler* handler_ = nullptr;
  bool attached_ = false;
  bool fdWatched_ = false;
  bool armed_ = false;  // the editor may be ticked; under the instance's UI lock
};

}  // namespace iplug::detail
