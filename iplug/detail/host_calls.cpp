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

void HostCalls::post(Kind kind, ParamID id, double value) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Call{kind, id, value, std::this_thread::get_id()});
}

void HostCalls::deliver() {
  std::vector<Call> mine;
  std::shared_ptr<HandlerRef> handler;
  {
    std::lock_guard lock(mutex_);
    const auto me = std::this_thread::get_id();
    auto split = std::stable_partition(queue_.begin(), queue_.end(), [&](const Call& c) { return c.thread != me; });
    if (split == queue_.end()) return;
    mine.assign(split, queue_.end());
    queue_.erase(split, queue_.end());
    handler = handler_;
  }
  if (!handler) return;
  IComponentHandler* h = handler->ptr.get();
  for (const Call& c : mine) {
    switch (c.kind) {
      case kBeginEdit: h->beginEdit(c.id); break;
      case kPerformEdit: h->performEdit(c.id, c.value); break;
      case kEndEdit: h->endEdit(c.id); break;
      case kSetDirty:
        if (auto h2 = queryInterface<IComponentHandler2>(h)) h2->setDirty(1);
        break;
    }
  }
}

}  // namespace iplug::detail
