// The saved state: the chunk the host stores with its project, and the
// restore that reads it back tolerantly (older and newer versions, cut-off
// chunks, unknown records).
//
// Layout (little-endian): marker 'LVLS', version 1, one float64 per parameter,
// marker, editor width, editor height, then records (tag with top byte 'S',
// uint32 length, payload); 'STS1' holds mode, current and previous result,
// the revert point, the user's name and the lock.
#include <cmath>
#include <cstring>

#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"
#include "vuvir/shm/name_text.h"

namespace {

constexpr uint32_t kMarker = 0x4C564C53;  // 'LVLS'
constexpr int32_t kVersion = 1;
constexpr uint32_t kStateTag = 0x53545331;  // 'STS1'
constexpr uint32_t kRecordLen = 100;
constexpr int32_t kMinEditor = 100;
constexpr int32_t kMaxEditor = 8000;

// Offsets inside the 'STS1' record.
constexpr int kRecMode = 0;
constexpr int kRecCurrent = 4;
constexpr int kRecPrevious = 28;
constexpr int kRecHasPrevious = 52;
constexpr int kRecName = 56;
constexpr int kRecLocked = 96;

static_assert(sizeof(levelsinline::StoredResult) == 24, "stored result is 24 bytes");

int32_t editorSizeOrZero(int32_t v) { return v >= kMinEditor && v <= kMaxEditor ? v : 0; }

// Reads from the chunk's bytes; the caller has checked the bounds.
uint32_t wordAt(const uint8_t* data, long long pos) {
  uint32_t v;
  std::memcpy(&v, data + pos, 4);
  return v;
}

// Each append reports whether the chunk could grow.
template <class T>
bool put(iplug::IByteChunk& chunk, T v) {
  return chunk.Put(&v) > 0;
}
bool putBytes(iplug::IByteChunk& chunk, const void* data, int size) { return chunk.PutBytes(data, size) > 0; }

struct Record {
  int32_t mode = 0;
  levelsinline::StoredResult current{};
  levelsinline::StoredResult previous{};
  int32_t hasPrevious = 0;
  char userName[40] = {};
  int32_t isLocked = 0;
};

Record parseRecord(const uint8_t* payload, uint32_t len) {
  uint8_t raw[kRecordLen] = {};
  std::memcpy(raw, payload, len < kRecordLen ? len : kRecordLen);
  Record r;
  std::memcpy(&r.mode, raw + kRecMode, 4);
  std::memcpy(&r.current, raw + kRecCurrent, 24);
  std::memcpy(&r.previous, raw + kRecPrevious, 24);
  std::memcpy(&r.hasPrevious, raw + kRecHasPrevious, 4);
  // A saved name may come from an older build or a damaged project: cleaned
  // as every name is (vuvir/shm/name_text.h).
  vuvir::shm::cleanName(reinterpret_cast<const char*>(raw + kRecName), 39, r.userName);
  std::memcpy(&r.isLocked, raw + kRecLocked, 4);
  if (r.mode < 0 || r.mode > 2) r.mode = 0;
  r.hasPrevious = r.hasPrevious != 0 ? 1 : 0;
  r.isLocked = r.isLocked != 0 ? 1 : 0;
  return r;
}

}  // namespace

bool LevelsInLine::SerializeState(iplug::IByteChunk& chunk) const {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  Record rec;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    rec.mode = modeSetting;
    rec.current = current;
    rec.previous = previous;
    rec.hasPrevious = hasPrevious;
    std::memcpy(rec.userName, userName, sizeof(rec.userName));
    rec.isLocked = isLocked;
  }
  // An analysis waiting for its commit is saved as the commit would make it.
  if (rec.isLocked == 0) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    levelsinline::StoredResult fresh;
    if (pendingReady.load(std::memory_order_relaxed) && levelsinline::storedResultOf(pending, fresh)) {
      rec.previous = rec.current;
      rec.current = fresh;
      rec.hasPrevious = 1;
    }
  }
  const int32_t width = editorSizeOrZero(editorWidth.load(std::memory_order_relaxed));
  const int32_t height = editorSizeOrZero(editorHeight.load(std::memory_order_relaxed));

  uint8_t raw[kRecordLen] = {};
  std::memcpy(raw + kRecMode, &rec.mode, 4);
  std::memcpy(raw + kRecCurrent, &rec.current, 24);
  std::memcpy(raw + kRecPrevious, &rec.previous, 24);
  std::memcpy(raw + kRecHasPrevious, &rec.hasPrevious, 4);
  std::memcpy(raw + kRecName, rec.userName, 39);
  std::memcpy(raw + kRecLocked, &rec.isLocked, 4);

  return put(chunk, kMarker) && put(chunk, kVersion) && SerializeParams(chunk) && put(chunk, kMarker) &&
         put(chunk, width) && put(chunk, height) && put(chunk, kStateTag) && put(chunk, kRecordLen) &&
         putBytes(chunk, raw, static_cast<int>(kRecordLen));
}

int LevelsInLine::UnserializeState(const iplug::IByteChunk& chunk, int start) {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  const long long size = chunk.Size();
  const uint8_t* data = chunk.GetData();
  if (start < 0 || start + 4LL > size || start >= size || NParams() < 1 || data == nullptr) return -1;
  if (wordAt(data, start) != kMarker || start + 8LL > size) return -1;

  // Parameter values, as many as were saved (fewer end at the marker).
  long long p = start + 8LL;
  int read = 0;
  for (int i = 0; i < kNumParams; ++i) {
    if (p + 4 <= size && wordAt(data, p) == kMarker) break;
    if (p + 8 > size) break;
    double v;
    std::memcpy(&v, data + p, 8);
    if (std::isfinite(v)) {
      iplug::IParam* param = GetParam(i);
      const double lo = param->GetMin();
      const double hi = param->GetMax();
      param->Set(v < lo ? lo : (v > hi ? hi : v));
    }
    ++read;
    p += 8;
  }
  if (read == 0) return -1;

  // Second marker, stepping over values of parameters this version lacks.
  long long q = p;
  bool found = false;
  for (; q + 4 <= size; q += 8) {
    if (wordAt(data, q) == kMarker) {
      found = true;
      break;
    }
  }
  int32_t width = 0;
  int32_t height = 0;
  bool haveRecord = false;
  Record rec;
  long long end = 0;
  if (!found) {
    end = q < size ? q : size;
  } else if (q + 12 > size) {
    end = q + 4;
  } else {
    std::memcpy(&width, data + q + 4, 4);
    std::memcpy(&height, data + q + 8, 4);
    if (editorSizeOrZero(width) == 0 || editorSizeOrZero(height) == 0) width = height = 0;
    long long r = q + 12;
    while (r + 4 <= size) {
      const uint32_t tag = wordAt(data, r);
      if ((tag >> 24) != 0x53) break;
      if (r + 8 > size) break;
      const uint32_t len = wordAt(data, r + 4);
      if (len > static_cast<unsigned long long>(size - (r + 8))) break;
      if (tag == kStateTag) {
        rec = parseRecord(data + r + 8, len);
        haveRecord = true;
      }
      r = r + 8 + len;
    }
    end = r;
  }

  requestCancel();
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingReady.store(false, std::memory_order_release);
  }
  if (!haveRecord) rec = Record{};
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const int32_t lockBefore = isLocked;
    modeSetting = rec.mode;
    current = rec.current;
    previous = rec.previous;
    hasPrevious = rec.hasPrevious;
    std::memcpy(userName, rec.userName, sizeof(userName));
    userName[sizeof(userName) - 1] = 0;
    // A saved lock takes effect only on the first restore in the instance's life.
    isLocked = restoredOnce ? lockBefore : rec.isLocked;
    restoredOnce = true;
    resultBatch = 0;
    audioMode.store(static_cast<int32_t>(vuvir::clampMode(modeSetting)), std::memory_order_relaxed);
    publishCurrent();
  }
  if (width > 0 && height > 0) {
    editorWidth.store(width, std::memory_order_relaxed);
    editorHeight.store(height, std::memory_order_relaxed);
    SetEditorSize(width, height);
  }
  return static_cast<int>(end);
}

vst3::tresult LevelsInLine::setState(vst3::IBStream* state) {
  const vst3::tresult r = iplug::IPlugVST3::setState(state);
  // A restored instance is never bypassed, whatever bypass word was saved.
  if (GetBypassed()) SetBypassed(false);
  setParamNormalized(iplug::kBypassParamId, 0.0);
  return r;
}
