/*
 * Passes a plug-in's resize request to the host's callback and then reports the accepted size back
 * to the view, keeping a record of each valid request. The mutex covers the callback and the
 * record, since requests may come from a thread other than the host's.
 */
#include "plug_frame.h"

namespace vst3host {

using namespace vst3;

uint32 PlugFrame::release() {
  const uint32 left = --refs_;
  if (left == 0) delete this;
  return left;
}

tresult PlugFrame::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  *obj = nullptr;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugFrame::iid)) {
    *obj = static_cast<IPlugFrame*>(this);
    addRef();
    return kResultOk;
  }
  // Linux hosts hand out their run loop from the frame.
  if (loop_ && sameUid(iid, Linux::IRunLoop::iid)) return loop_->queryInterface(iid, obj);
  return kNoInterface;
}

void PlugFrame::setResizeHandler(std::function<bool(ViewRect&)> f) {
  std::lock_guard<std::mutex> l(mutex_);
  onResize_ = std::move(f);
}

std::vector<PlugFrame::Request> PlugFrame::requests() const {
  std::lock_guard<std::mutex> l(mutex_);
  return requests_;
}

tresult PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
  if (!view || !newSize) return kInvalidArgument;
  std::function<bool(ViewRect&)> f;
  {
    std::lock_guard<std::mutex> l(mutex_);
    requests_.push_back({newSize->getWidth(), newSize->getHeight(), std::this_thread::get_id()});
    // Copied so that it runs without the lock: a callback may then call requests() or
    // setResizeHandler() without deadlock.
    f = onResize_;
  }
  // The callback edits this copy, so its changes reach onSize but not the caller's rectangle.
  ViewRect r = *newSize;
  if (f && !f(r)) return kResultFalse;
  // Hosts tell the view its new size in the same call.
  return view->onSize(&r);
}

}  // namespace vst3host
