// A growable byte buffer for saved state: appends and reads native
// (little-endian) words, float64 values and raw bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace iplug {

class IByteChunk {
 public:
  // Appends size bytes; returns the new size, or 0 if the chunk cannot grow.
  int PutBytes(const void* data, int size);
  // Reads size bytes at startPos; returns the position after them, or -1 if
  // they are not all inside the chunk.
  int GetBytes(void* out, int size, int startPos) const;

  template <class T>
  int Put(const T* value) {
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  template <class T>
  int Get(T* out, int startPos) const {
    return GetBytes(out, static_cast<int>(sizeof(T)), startPos);
  }

  int Size() const { return static_cast<int>(bytes_.size()); }
  // Sets the size; new bytes are zero. False if it cannot grow.
  bool Resize(int size);
  std::uint8_t* GetData() { return bytes_.data(); }
  const std::uint8_t* GetData() const { return bytes_.data(); }
  void Clear() { bytes_.clear(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace iplug
