// The part of an analysis that an instance keeps as its current and previous
// result, and the two conversions between it and an analysis. It crosses from
// the non-audio side to the audio thread in a SeqBox and is written into the
// saved state, so its layout is fixed: six 4-byte words.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vuvir/analysis.h"
#include "vuvir/shm/seqbox.h"

namespace levelsinline {

struct StoredResult {
  uint32_t valid = 0;   // 1 when a result exists
  int32_t heard = 0;    // 1 Percussive, 2 Sustained (vuvir::Mode)
  float rmsDb = 0;      // measured level, dB RMS
  float peakDb = 0;     // measured peak, dBFS
  float density = 0;    // as in vuvir::Analysis
  float spreadDb = 0;   // as in vuvir::Analysis
};

static_assert(std::is_trivially_copyable_v<StoredResult>);
static_assert(sizeof(StoredResult) == 24);
static_assert(offsetof(StoredResult, valid) == 0);
static_assert(offsetof(StoredResult, heard) == 4);
static_assert(offsetof(StoredResult, rmsDb) == 8);
static_assert(offsetof(StoredResult, peakDb) == 12);
static_assert(offsetof(StoredResult, density) == 16);
static_assert(offsetof(StoredResult, spreadDb) == 20);
static_assert(sizeof(vuvir::shm::SeqBox<StoredResult>) == 32);
static_assert(offsetof(vuvir::shm::SeqBox<StoredResult>, value) == 8);

// A stored level or peak must lie strictly inside this range to count.
inline bool plausibleLevel(double db) { return std::isfinite(db) && db > -200 && db < 50; }

// Whether a stored result counts as a result: the audio path and the snapshot
// apply the same test, so the gain applied and the gain shown agree.
inline bool countsAsResult(const StoredResult& r) {
  return r.valid != 0 && plausibleLevel(r.rmsDb) && plausibleLevel(r.peakDb);
}

// Stored result -> the measurement it holds: empty unless it counts; a
// non-finite density or spread reads as 0; only a stored 1 was percussive.
inline vuvir::Analysis measurementOf(const StoredResult& r) {
  vuvir::Analysis a;
  if (!countsAsResult(r)) return a;
  a.valid = true;
  a.rmsDb = r.rmsDb;
  a.peakDb = r.peakDb;
  a.crestDb = a.peakDb - a.rmsDb;
  a.density = std::isfinite(r.density) ? r.density : 0.0;
  a.spreadDb = std::isfinite(r.spreadDb) ? r.spreadDb : 0.0;
  a.heard = r.heard == static_cast<int32_t>(vuvir::Mode::Percussive) ? vuvir::Mode::Percussive
                                                                       : vuvir::Mode::Sustained;
  return a;
}

// Analysis -> what a commit stores. False (and `out` untouched) unless the
// analysis is valid and every value it reports is finite.
inline bool storedResultOf(const vuvir::Analysis& a, StoredResult& out) {
  if (!a.valid) return false;
  for (double v : {a.rmsDb, a.peakDb, a.crestDb, a.density, a.spreadDb, a.targetDb, a.gainDb})
    if (!std::isfinite(v)) return false;
  out = StoredResult{};
  out.valid = 1;
  out.heard = static_cast<int32_t>(a.heard);
  out.rmsDb = static_cast<float>(a.rmsDb);
  out.peakDb = static_cast<float>(a.peakDb);
  out.density = static_cast<float>(a.density);
  out.spreadDb = static_cast<float>(a.spreadDb);
  return true;
}

// The mode a result is staged as: a forced mode, or what was heard under Auto.
inline vuvir::Mode stagingMode(vuvir::Mode setting, vuvir::Mode heard) {
  return setting == vuvir::Mode::Auto ? heard : setting;
}

}  // namespace levelsinline
