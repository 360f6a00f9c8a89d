// Parameter values handed from one thread to another without a lock or an
// allocation: the writer posts a parameter's latest value, the reader takes
// each value posted since it last looked. Values posted between two looks
// are coalesced; the last one always arrives. A host carries its editor's
// edits to the audio thread with one, and the processor's output values back
// to the UI thread with another.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace vst3host {

class ParamMailbox {
 public:
  // One slot per parameter id, fixed from here on.
  explicit ParamMailbox(std::vector<vst3::ParamID> ids);
  ParamMailbox(const ParamMailbox&) = delete;
  ParamMailbox& operator=(const ParamMailbox&) = delete;

  // False for an id the mailbox has no slot for.
  bool post(vst3::ParamID id, double value);
  // Calls f(id, value) for each parameter posted since the last take.
  template <class F>
  void take(F&& f) {
    if (!any_.exchange(false, std::memory_order_acquire)) return;
    for (std::size_t i = 0; i < count_; ++i) {
      Slot& s = slots_[i];
      if (s.posted.exchange(false, std::memory_order_acquire)) f(s.id, s.value.load(std::memory_order_relaxed));
    }
  }

 private:
  struct Slot {
    vst3::ParamID id = 0;
    std::atomic<double> value{0};
    std::atomic<bool> posted{false};
  };
  std::unique_ptr<Slot[]> slots_;  // sorted by id
  std::size_t count_ = 0;
  std::atomic<bool> any_{false};
};

}  // namespace vst3host
