/*
 * Queues calls to the host under a mutex and makes them later without it. post and postResize tag
 * each call with the calling thread; take moves that thread's calls into a Batch together with
 * shared references to the handler and view, and Batch::deliver runs them in order.
 */
#include "iplug/detail/host_calls.h"

#include <algorithm>

namespace iplug::detail {

using namespace vst3;

void HostCalls::setHandler(IComponentHandler* handler) {
  std::shared_ptr<HandlerRef> fresh;
  if (handler) fresh = std::make_shared<HandlerRef>(HandlerRef{Ptr<IComponentHandler>::share(handler)});
  {
    std::lock_guard lock(mutex_);
    handler_.swap(fresh);
  }
  // `fresh` now holds the old handler: released here, with no lock held.
}

bool HostCalls::hasHandler() const {
  std::lock_guard lock(mutex_);
  return handler_ != nullptr;
}

void HostCalls::setView(IPlugView* view, IPlugFrame* frame) {
  std::shared_ptr<ViewRef> fresh;
  if (view && frame) fresh = std::make_shared<ViewRef>(ViewRef{view, Ptr<IPlugFrame>::share(frame)});
  {
    std::lock_guard lock(mutex_);
    view_.swap(fresh);
  }
  // The old frame reference goes here, with no lock held.
}

bool HostCalls::hasView() const {
  std::lock_guard lock(mutex_);
  return view_ != nullptr;
}

void HostCalls::post(Kind kind, ParamID id, double value) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Call{kind, id, value, 0, 0, std::this_thread::get_id()});
}

void HostCalls::postResize(int32 width, int32 height) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Call{kResizeView, 0, 0, width, height, std::this_thread::get_id()});
}

HostCalls::Batch HostCalls::take() {
  Batch b;
  std::lock_guard lock(mutex_);
  const auto me = std::this_thread::get_id();
  // Stable, so both threads' calls keep their order: with A1 B1 A2 queued, thread A's take gives
  // B1 A1 A2, removes A1 A2 and leaves B1.
  auto split = std::stable_partition(queue_.begin(), queue_.end(), [&](const Call& c) { return c.thread != me; });
  if (split == queue_.end()) return b;
  b.calls_.assign(split, queue_.end());
  queue_.erase(split, queue_.end());
  // The targets are those set at the time of the take, not of the post.
  b.handler_ = handler_;
  b.view_ = view_;
  return b;
}

void HostCalls::Batch::deliver() {
  IComponentHandler* h = handler_ ? handler_->ptr.get() : nullptr;
  for (const Call& c : calls_) {
    if (c.kind == kResizeView) {
      if (view_) {
        ViewRect r{0, 0, c.width, c.height};
        view_->frame->resizeView(view_->view, &r);
      }
      continue;
    }
    // Checked after the resize case, which needs a view but no handler.
    if (!h) continue;
    switch (c.kind) {
      case kBeginEdit: h->beginEdit(c.id); break;
      case kPerformEdit: h->performEdit(c.id, c.value); break;
      case kEndEdit: h->endEdit(c.id); break;
      case kSetDirty:
        // A handler without IComponentHandler2 is not told of the change.
        if (auto h2 = queryInterface<IComponentHandler2>(h)) h2->setDirty(1);
        break;
      case kResizeView: break;
    }
  }
  calls_.clear();
}

}  // namespace iplug::detail
