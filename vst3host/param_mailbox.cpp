/*
 * Builds a sorted array of slots, one per distinct id, so that post can find its slot by binary
 * search and hand over the value through atomics alone.
 */
#include "param_mailbox.h"

#include <algorithm>

namespace vst3host {

ParamMailbox::ParamMailbox(std::vector<vst3::ParamID> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  count_ = ids.size();
  slots_ = std::make_unique<Slot[]>(count_);
  for (std::size_t i = 0; i < count_; ++i) slots_[i].id = ids[i];
}

bool ParamMailbox::post(vst3::ParamID id, double value) {
  Slot* end = slots_.get() + count_;
  Slot* s = std::lower_bound(slots_.get(), end, id, [](const Slot& a, vst3::ParamID b) { return a.id < b; });
  if (s == end || s->id != id) return false;
  s->value.store(value, std::memory_order_relaxed);
  // Stored after the value, with release order, so a reader that sees the flag also sees that
  // value or a later one.
  s->posted.store(true, std::memory_order_release);
  any_.store(true, std::memory_order_release);
  return true;
}

}  // namespace vst3host
