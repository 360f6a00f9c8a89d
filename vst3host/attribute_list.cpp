/*
 * Stores named attributes in a mutex-guarded map, one tagged value per name, and pairs such a list
 * with an ID string to form a message. Setters replace the whole entry, type included; getters
 * answer kResultFalse when the name is unknown or holds another type, leaving the outputs as they
 * were. Both classes share one interface query and delete themselves when their last reference is
 * released.
 */
#include "attribute_list.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

using namespace vst3;

namespace {
// Serves both classes, which each expose one interface besides FUnknown. A match adds a reference
// that the caller must release; a mismatch nulls *obj, so no stale pointer is left behind.
template <class I, class T>
tresult queryOne(T* self, const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, I::iid)) {
    self->addRef();
    *obj = static_cast<I*>(self);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
}  // namespace

tresult AttributeList::queryInterface(const TUID iid, void** obj) { return queryOne<IAttributeList>(this, iid, obj); }

uint32 AttributeList::release() {
  uint32 n = --refs_;
  if (n == 0) delete this;
  return n;
}

tresult AttributeList::setInt(AttrID id, int64 value) {
  if (!id) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  // operator[] creates the entry on first use. Assigning a fresh Value then clears what an earlier
  // setter of another type left, so a name that changes from string to integer keeps no text.
  Value& v = values_[id];
  v = Value{};
  v.kind = Value::Int;
  v.i = value;
  return kResultOk;
}

tresult AttributeList::getInt(AttrID id, int64& value) {
  if (!id) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  auto it = values_.find(id);
  if (it == values_.end() || it->second.kind != Value::Int) return kResultFalse;
  value = it->second.i;
  return kResultOk;
}

tresult AttributeList::setFloat(AttrID id, double value) {
  if (!id) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  Value& v = values_[id];
  v = Value{};
  v.kind = Value::Float;
  v.f = value;
  return kResultOk;
}

tresult AttributeList::getFloat(AttrID id, double& value) {
  if (!id) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  auto it = values_.find(id);
  if (it == values_.end() || it->second.kind != Value::Float) return kResultFalse;
  value = it->second.f;
  return kResultOk;
}

tresult AttributeList::setString(AttrID id, const TChar* string) {
  if (!id || !string) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  Value& v = values_[id];
  v = Value{};
  v.kind = Value::String;
  v.s = string;
  return kResultOk;
}

tresult AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  if (!id || !string || sizeInBytes < sizeof(TChar)) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  auto it = values_.find(id);
  if (it == values_.end() || it->second.kind != Value::String) return kResultFalse;
  // Copies what fits and always terminates, as hosts do.
  const size_t units = sizeInBytes / sizeof(TChar);
  // One unit is kept for the terminator: a 10-byte buffer holds 5 two-byte units, so at most 4 are
  // copied. The size check at the top keeps units - 1 from wrapping round.
  const size_t n = std::min(units - 1, it->second.s.size());
  std::memcpy(string, it->second.s.data(), n * sizeof(TChar));
  string[n] = 0;
  return kResultOk;
}

tresult AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  // Null data is accepted with size 0 and stores an empty binary value.
  if (!id || (!data && sizeInBytes)) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  Value& v = values_[id];
  v = Value{};
  v.kind = Value::Binary;
  const auto* p = static_cast<const unsigned char*>(data);
  v.b.assign(p, p + sizeInBytes);
  return kResultOk;
}

tresult AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  if (!id) return kInvalidArgument;
  std::lock_guard<std::mutex> l(mutex_);
  auto it = values_.find(id);
  if (it == values_.end() || it->second.kind != Value::Binary) return kResultFalse;
  // Hands out a pointer into the stored bytes, not a copy: it holds until this name is set again
  // or the list is destroyed.
  data = it->second.b.data();
  sizeInBytes = static_cast<uint32>(it->second.b.size());
  return kResultOk;
}

tresult Message::queryInterface(const TUID iid, void** obj) { return queryOne<IMessage>(this, iid, obj); }

uint32 Message::release() {
  uint32 n = --refs_;
  if (n == 0) delete this;
  return n;
}

}  // namespace vst3host
