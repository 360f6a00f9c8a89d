// Saved states written and read byte by byte, as a host stores them: the
// chunk (marker, version, the parameter values, marker, editor size, tagged
// records) and, in a component state, the bypass word after it. Tests craft
// states with it and read back what an instance saved; all words are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace harness {

using Bytes = std::vector<unsigned char>;

inline constexpr uint32_t kMarker = 0x4C564C53;    // 'LVLS'
inline constexpr uint32_t kStateTag = 0x53545331;  // 'STS1'
inline constexpr std::size_t kRecordBytes = 100;
inline constexpr std::size_t kChunkBytes = 168;    // the chunk with five parameters and one record
inline constexpr std::size_t kRecordAt = 68;       // where that record starts

// Little-endian writer.
struct Writer {
  Bytes bytes;
  Writer& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  Writer& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Writer& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Writer& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(u >> (8 * i)));
    return *this;
  }
  Writer& raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    bytes.insert(bytes.end(), c, c + n);
    return *this;
  }
};

template <class T>
T readLE(const Bytes& b, std::size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

// A current or previous result in the record: six 4-byte words.
struct Result {
  uint32_t valid = 0;
  int32_t heard = 0;  // 1 Percussive, 2 Sustained
  float rmsDb = 0, peakDb = 0, density = 0, spreadDb = 0;
};

// The 100-byte state record.
struct Record {
  int32_t mode = 0;
  Result current, previous;
  int32_t hasPrevious = 0;
  char name[40] = {};
  int32_t locked = 0;
};

// A valid result at `rms` dB RMS and `peak` dBFS, heard as `heard`, with a
// density and spread that say so.
inline Result stored(float rms, float peak, int32_t heard = 2) {
  Result r;
  r.valid = 1;
  r.heard = heard;
  r.rmsDb = rms;
  r.peakDb = peak;
  r.density = heard == 1 ? 0.3f : 0.9f;
  r.spreadDb = heard == 1 ? 15 : 3;
  return r;
}

inline void putResult(Writer& w, const Result& r) {
  w.u32(r.valid).i32(r.heard).f32(r.rmsDb).f32(r.peakDb).f32(r.density).f32(r.spreadDb);
}

inline Result resultAt(const Bytes& b, std::size_t at) {
  return {readLE<uint32_t>(b, at),  readLE<int32_t>(b, at + 4), readLE<float>(b, at + 8),
          readLE<float>(b, at + 12), readLE<float>(b, at + 16), readLE<float>(b, at + 20)};
}

// The record's bytes, cut to `length` (kRecordBytes: whole).
inline Bytes recordBytes(const Record& r, std::size_t length = kRecordBytes) {
  Writer w;
  w.i32(r.mode);
  putResult(w, r.current);
  putResult(w, r.previous);
  w.i32(r.hasPrevious).raw(r.name, sizeof r.name).i32(r.locked);
  w.bytes.resize(length);
  return w.bytes;
}

// The record that starts at `at`.
inline Record recordAt(const Bytes& b, std::size_t at = kRecordAt) {
  Record r;
  r.mode = readLE<int32_t>(b, at);
  r.current = resultAt(b, at + 4);
  r.previous = resultAt(b, at + 28);
  r.hasPrevious = readLE<int32_t>(b, at + 52);
  if (at + 96 <= b.size()) std::memcpy(r.name, b.data() + at + 56, sizeof r.name);
  r.locked = readLE<int32_t>(b, at + 96);
  return r;
}

// The chunk as the instance writes it, with these parameter values, editor
// size and record; `recordLength` is the length its tag announces (at most
// kRecordBytes of the record follow).
inline Writer chunkOf(const std::vector<double>& params, const Record& rec, int32_t width = 720,
                      int32_t height = 440, uint32_t recordLength = kRecordBytes) {
  Writer w;
  w.u32(kMarker).i32(1);
  for (double v : params) w.f64(v);
  w.u32(kMarker).i32(width).i32(height).u32(kStateTag).u32(recordLength);
  const Bytes r = recordBytes(rec, recordLength < kRecordBytes ? recordLength : kRecordBytes);
  w.raw(r.data(), r.size());
  return w;
}

// A whole component state: the chunk and the bypass word (none when
// `bypass` < 0).
inline Bytes componentState(const std::vector<double>& params, const Record& rec, int32_t width = 720,
                            int32_t height = 440, int32_t bypass = 0) {
  Writer w = chunkOf(params, rec, width, height);
  if (bypass >= 0) w.u32(static_cast<uint32_t>(bypass));
  return w.bytes;
}

// The five parameters' defaults.
inline const std::vector<double> kDefaults = {0, -18, -25, -1, 4};

}  // namespace harness
