/*
 * Holds parameter changes in queues allocated up front, one per parameter id in use, each with its
 * points sorted by sample offset. ParameterChanges::add finds or claims the queue for an id and
 * then inserts the point there. Neither class counts references, so queryInterface hands out a
 * pointer without taking one, and the owner must keep the object alive while it is used.
 */
#include "param_changes.h"

namespace vst3host {

using namespace vst3;

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IParamValueQueue::iid)) {
    *obj = static_cast<IParamValueQueue*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
  if (index < 0 || index >= count_) return kInvalidArgument;
  sampleOffset = points_[index].offset;
  value = points_[index].value;
  return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
  // Points stay ordered by offset; a point at an offset already present replaces it.
  int32 i = 0;
  while (i < count_ && points_[i].offset < sampleOffset) ++i;
  if (i < count_ && points_[i].offset == sampleOffset) {
    points_[i].value = value;
    index = i;
    return kResultOk;
  }
  // Checked after the search, so a full queue still accepts a new value for an offset it already
  // has.
  if (count_ == kMaxPoints) return kResultFalse;
  // Moves from the back so no point is overwritten before it is copied: adding offset 16 to {0,
  // 32} gives i = 1, moves 32 to slot 2 and puts 16 in slot 1.
  for (int32 k = count_; k > i; --k) points_[k] = points_[k - 1];
  points_[i] = {sampleOffset, value};
  ++count_;
  index = i;
  return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IParameterChanges::iid)) {
    *obj = static_cast<IParameterChanges*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
  return index >= 0 && index < used_ ? &queues_[static_cast<size_t>(index)] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  for (int32 i = 0; i < used_; ++i) {
    if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
      index = i;
      return &queues_[static_cast<size_t>(i)];
    }
  }
  if (used_ == static_cast<int32>(queues_.size())) return nullptr;
  index = used_;
  // clear() only sets used_ to 0, so a reused queue still has its old points until this reset.
  queues_[static_cast<size_t>(used_)].reset(id);
  return &queues_[static_cast<size_t>(used_++)];
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, double value) {
  int32 index = 0;
  IParamValueQueue* q = addParameterData(id, index);
  int32 pi = 0;
  return q && q->addPoint(sampleOffset, value, pi) == kResultOk;
}

}  // namespace vst3host
