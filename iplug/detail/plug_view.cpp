#include "iplug/detail/plug_view.h"

#include <cmath>
#include <cstring>

#include "iplug/IPlugVST3.h"
#include "iplug/detail/binding.h"
#include "iplug/detail/idle_driver.h"

namespace iplug::detail {

using namespace vst3;

// What the host's run loop holds: a timer and a descriptor handler in one
// object with its own reference count, so a host that keeps it a little
// longer never keeps the view alive. The view clears `view` before it goes.
class PlugView::LoopHandler final : public Linux::ITimerHandler, public Linux::IEventHandler {
 public:
  explicit LoopHandler(PlugView* v) : view(v) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else if (sameUid(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  uint32 addRef() override { return refs.fetch_add(1) + 1; }
  uint32 release() override {
    const uint32 left = refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  void onTimer() override {
    if (PlugView* v = view.load()) v->onTimer();
  }
  void onFDIsSet(Linux::FileDescriptor) override {
    if (PlugView* v = view.load()) v->onFd();
  }

  std::atomic<PlugView*> view;
  std::atomic<uint32> refs{1};
};

PlugView::PlugView(IPlugVST3& plug) : plug_(plug) { Binding::of(plug_).addRef(); }

PlugView::~PlugView() {
  // A host must remove an attached view before releasing it; one that did not
  // still leaves no timer or editor behind.
  detach();
  frame_.reset();
  Binding::of(plug_).release();  // may destroy the instance: last
}

tresult PlugView::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugView::iid)) {
    *obj = static_cast<IPlugView*>(this);
  } else if (sameUid(iid, IPlugViewContentScaleSupport::iid)) {
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 PlugView::addRef() { return refs_.fetch_add(1) + 1; }

uint32 PlugView::release() {
  const uint32 left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

tresult PlugView::isPlatformTypeSupported(FIDString type) {
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PlugView::attached(void* parent, FIDString type) {
  if (!parent) return kInvalidArgument;
  if (isPlatformTypeSupported(type) != kResultTrue || attached_) return kResultFalse;
  // Host objects are asked for with no lock of ours held.
  Ptr<Linux::IRunLoop> loop = vst3::queryInterface<Linux::IRunLoop>(frame_.get());
  if (!loop) loop = vst3::queryInterface<Linux::IRunLoop>(plug_.GetHostContext().get());
  if (!loop) return kResultFalse;  // nothing would ever draw the editor
  {
    auto ui = plug_.LockUI();
    if (plug_.viewAttached_.load()) return kResultFalse;  // another view of this instance is
    plug_.viewAttached_.store(true);
  }
  IdleDriver::instance().setRunLoop(&plug_, IdleDriver::kViewLoop, loop.get());
  plug_.hostCalls_.setView(this, frame_.get());

  void* handle = nullptr;
  int fd = -1;
  {
    auto ui = plug_.LockUI();
    handle = plug_.OpenWindow(parent);
    fd = handle ? plug_.GetEditorFd() : -1;
    armed_ = handle != nullptr;
    if (!handle) {
      plug_.CloseWindow();
      plug_.viewAttached_.store(false);
    }
  }
  if (!handle) {
    plug_.hostCalls_.setView(nullptr, nullptr);
    IdleDriver::instance().setRunLoop(&plug_, IdleDriver::kViewLoop, nullptr);
    return kResultFalse;
  }
  attached_ = true;
  loop_ = loop;
  handler_ = new LoopHandler(this);
  // A loop that refuses the timer leaves an editor that never ticks; the
  // view itself stays attached.
  loop->registerTimer(handler_, kEditorTimerMs);
  if (fd >= 0) fdWatched_ = loop->registerEventHandler(handler_, fd) == kResultOk;
  return kResultOk;
}

tresult PlugView::removed() {
  if (!attached_) return kResultFalse;
  detach();
  return kResultOk;
}

void PlugView::detach() {
  if (!attached_) return;
  attached_ = false;
  Ptr<Linux::IRunLoop> loop;
  loop.swap(loop_);
  // First no more callbacks, then the editor goes: its descriptor closes
  // with it.
  if (fdWatched_) loop->unregisterEventHandler(handler_);
  fdWatched_ = false;
  loop->unregisterTimer(handler_);
  handler_->view.store(nullptr);
  handler_->release();
  handler_ = nullptr;
  plug_.hostCalls_.setView(nullptr, nullptr);
  {
    auto ui = plug_.LockUI();
    armed_ = false;
    plug_.CloseWindow();
    plug_.viewAttached_.store(false);
  }
  IdleDriver::instance().setRunLoop(&plug_, IdleDriver::kViewLoop, nullptr);
}

void PlugView::onTimer() {
  auto ui = plug_.LockUI();
  if (armed_) plug_.OnEditorTimer();
}

void PlugView::onFd() {
  auto ui = plug_.LockUI();
  if (armed_) plug_.OnEditorFdReady();
}

// The wheel reaches the editor through its own window. Keys may come either
// way: through the editor's window once it has the keyboard focus, or from a
// host that keeps the focus and passes them here.
tresult PlugView::onWheel(float) { return kResultFalse; }

tresult PlugView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
  auto ui = plug_.LockUI();
  return armed_ && plug_.OnKeyDown(key, keyCode, modifiers) ? kResultTrue : kResultFalse;
}

tresult PlugView::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
  auto ui = plug_.LockUI();
  return armed_ && plug_.OnKeyUp(key, keyCode, modifiers) ? kResultTrue : kResultFalse;
}

tresult PlugView::onFocus(TBool) { return kResultOk; }

int PlugView::toPixels(int points) const {
  return static_cast<int>(std::lround(points * static_cast<double>(plug_.GetEditorScale())));
}

int PlugView::toPoints(int pixels) const {
  return static_cast<int>(std::lround(pixels / static_cast<double>(plug_.GetEditorScale())));
}

tresult PlugView::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  *size = ViewRect{0, 0, toPixels(plug_.GetEditorWidth()), toPixels(plug_.GetEditorHeight())};
  return kResultOk;
}

tresult PlugView::onSize(ViewRect* newSize) {
  if (!newSize) return kInvalidArgument;
  const int w = toPoints(newSize->getWidth()), h = toPoints(newSize->getHeight());
  // The host resized its window; the editor follows its parent by itself.
  if (w > 0 && h > 0) plug_.SetEditorSize(w, h);
  return kResultOk;
}

tresult PlugView::setFrame(IPlugFrame* frame) {
  Ptr<IPlugFrame> incoming = Ptr<IPlugFrame>::share(frame);
  frame_.swap(incoming);
  if (attached_) plug_.hostCalls_.setView(frame_ ? this : nullptr, frame_.get());
  return kResultOk;
}

tresult PlugView::canResize() { return plug_.GetConfig().plugHostResize ? kResultTrue : kResultFalse; }

tresult PlugView::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  int w = toPoints(rect->getWidth()), h = toPoints(rect->getHeight());
  plug_.ConstrainEditorResize(w, h);
  rect->right = rect->left + toPixels(w);
  rect->bottom = rect->top + toPixels(h);
  return kResultTrue;
}

tresult PlugView::setContentScaleFactor(float factor) {
  if (!std::isfinite(factor) || factor < 0.25f || factor > 16.0f) return kInvalidArgument;
  const float before = plug_.editorScale_.exchange(factor);
  // The same size in points is a new size in pixels: the host is asked for
  // it as for every resize, with no lock of ours held.
  if (attached_ && before != factor && plug_.hostCalls_.hasView()) {
    ViewRect r;
    getSize(&r);
    plug_.hostCalls_.postResize(r.getWidth(), r.getHeight());
    plug_.deliverUnlessLocked();
  }
  return kResultTrue;
}

}  // namespace iplug::detail
