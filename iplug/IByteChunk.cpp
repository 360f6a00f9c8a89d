/*
 * Saved state grows at the end of one byte vector and is read back by position; a refused call
 * reports it by return value and leaves the bytes unchanged.
 */
#include "IByteChunk.h"

#include <cstring>
#include <new>

namespace iplug {

// Put and Get copy values as they lie in memory, so these widths and this byte order are the saved
// format.
static_assert(sizeof(double) == 8 && sizeof(float) == 4);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "saved state is little-endian");

int IByteChunk::PutBytes(const void* data, int size) {
  if (size < 0 || (size > 0 && !data)) return 0;
  std::size_t at = bytes_.size();
  // Compared in long long by subtraction, so nothing overflows and Size() still fits an int.
  if (size > 0x7FFFFFFF - static_cast<long long>(at)) return 0;
  try {
    bytes_.resize(at + static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (size > 0) std::memcpy(bytes_.data() + at, data, static_cast<std::size_t>(size));
  return Size();
}

int IByteChunk::GetBytes(void* out, int size, int startPos) const {
  if (size < 0 || startPos < 0 || !out) return -1;
  // A read may end exactly at the end: in 12 bytes, 8 from position 4 return 12, from 5 they
  // return -1.
  if (static_cast<long long>(startPos) + size > static_cast<long long>(bytes_.size())) return -1;
  if (size > 0) std::memcpy(out, bytes_.data() + startPos, static_cast<std::size_t>(size));
  return startPos + size;
}

bool IByteChunk::Resize(int size) {
  if (size < 0) return false;
  try {
    bytes_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace iplug
