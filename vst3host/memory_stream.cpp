/*
 * Keeps the bytes in a vector with one position that reads and writes share: both start there and
 * move it on by the bytes they handled, and seek places it. To read back what was just written,
 * seek to the start first. The reference count never destroys the object; its owner decides how
 * long it lives.
 */
#include "memory_stream.h"

#include <algorithm>
#include <cstring>

namespace vst3host {

using namespace vst3;

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IBStream::iid)) {
    addRef();
    *obj = static_cast<IBStream*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 MemoryStream::release() {
  // Owned by value: the last reference is the owner's, never dropped by a plug-in.
  uint32 n = refs_.load();
  if (n > 1) n = --refs_;
  return n;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  const int64 end = static_cast<int64>(data_.size());
  // The bytes left, numBytes and maxRead_ all limit n: with 10 bytes, the position at 8 and 4
  // asked for, n is 2. A position past the end makes the difference negative, which clamps to 0.
  int64 n = std::clamp<int64>(end - pos_, 0, std::min(numBytes, maxRead_));
  if (n > 0) std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return n < numBytes && failShort_ ? kResultFalse : kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(numBytes);
  // Only ever grows, so a write in the middle keeps the bytes after it; a gap left by seeking past
  // the end is filled with zeros.
  if (data_.size() < end) data_.resize(end);
  if (numBytes > 0) std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(numBytes));
  pos_ = static_cast<int64>(end);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  switch (mode) {
    case IBStream::kIBSeekSet: base = 0; break;
    case IBStream::kIBSeekCur: base = pos_; break;
    case IBStream::kIBSeekEnd: base = static_cast<int64>(data_.size()); break;
    default: return kInvalidArgument;
  }
  int64 to = base + pos;
  // A position beyond the end is accepted; a negative one is refused and leaves pos_ as it was.
  if (to < 0) return kInvalidArgument;
  pos_ = to;
  if (result) *result = pos_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = pos_;
  return kResultOk;
}

}  // namespace vst3host
