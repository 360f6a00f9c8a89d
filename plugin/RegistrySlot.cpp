// The registry slot, told to a host tool through our own interface.
#include "plugin/LevelsInLine.h"

vst3::FUnknown* LevelsInLine::QueryExtension(const vst3::TUID iid) {
  if (vst3::sameUid(iid, levelsinline::IRegistrySlot::iid))
    return static_cast<levelsinline::IRegistrySlot*>(&slotAnswer);
  return nullptr;
}

vst3::tresult LevelsInLine::SlotAnswer::getSlot(vst3::int32* slot) {
  if (!slot) return vst3::kInvalidArgument;
  *slot = plug_.client.slot.load(std::memory_order_relaxed);
  return *slot >= 0 ? vst3::kResultTrue : vst3::kResultFalse;
}
