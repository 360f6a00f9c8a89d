// Basic VST 3 binary-interface types for Linux x86_64: result codes, class and
// interface IDs, FUnknown, IPluginBase, IBStream and a small reference holder.
// Declared by hand from the published numbers (IIDs, slot orders, layouts);
// the same declarations serve the plug-in side and our own test host.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using TUID = char[16];
using ParamID = uint32;
using ParamValue = double;
using SpeakerArrangement = uint64;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;

// Result codes as used off Windows (no COM compatibility).
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte class or interface ID. Off Windows each of the four 32-bit words
// is stored most significant byte first.
struct Uid {
  char bytes[16];
  const char* data() const { return bytes; }
  bool operator==(const Uid& o) const { return std::memcmp(bytes, o.bytes, 16) == 0; }
};

constexpr Uid makeUid(uint32 a, uint32 b, uint32 c, uint32 d) {
  Uid u{};
  const uint32 w[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k)
      u.bytes[i * 4 + k] = static_cast<char>((w[i] >> (24 - 8 * k)) & 0xFF);
  return u;
}

// True when the 16 bytes at `id` equal `u`; a null id matches nothing.
inline bool sameUid(const char* id, const Uid& u) { return id && std::memcmp(id, u.bytes, 16) == 0; }

// Packs a four-character code such as 'Orvo' the way the multi-character
// literal does (first character in the most significant byte).
constexpr uint32 fourCC(char a, char b, char c, char d) {
  return (uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8) | uint32(uint8(d));
}

class FUnknown {
 public:
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
  static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

class IPluginBase : public FUnknown {
 public:
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
  static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

class IBStream : public FUnknown {
 public:
  enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
  static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

// Owns one reference to an interface; releases it when it goes.
template <class T>
class Ptr {
 public:
  Ptr() = default;
  // Takes over a reference the caller already holds.
  static Ptr adopt(T* p) { Ptr r; r.p_ = p; return r; }
  // Adds a reference of its own.
  static Ptr share(T* p) { if (p) p->addRef(); return adopt(p); }
  Ptr(const Ptr& o) : p_(o.p_) { if (p_) p_->addRef(); }
  Ptr(Ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ptr& operator=(Ptr o) noexcept { std::swap(p_, o.p_); return *this; }
  ~Ptr() { if (p_) p_->release(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { if (p_) p_->release(); p_ = nullptr; }
  // Gives up ownership without releasing.
  T* detach() { return std::exchange(p_, nullptr); }
  // Exchanges the pointers: no reference is added or released.
  void swap(Ptr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

// Asks `from` for interface T; null when it has none.
template <class T, class F>
Ptr<T> queryInterface(F* from) {
  if (!from) return {};
  void* obj = nullptr;
  if (from->queryInterface(T::iid.data(), &obj) != kResultOk || !obj) return {};
  return Ptr<T>::adopt(static_cast<T*>(obj));
}

}  // namespace vst3
