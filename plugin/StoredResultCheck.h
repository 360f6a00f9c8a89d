// When a stored result counts as a result: the audio path and the snapshot
// apply the same test, so the gain applied and the gain shown agree.
#pragma once

#include <cmath>

#include "vuvir/analysis.h"
#include "vuvir/shm/stored_result.h"

namespace levelsinline {

inline bool plausibleLevel(double db) { return std::isfinite(db) && db > -200 && db < 50; }

inline bool countsAsResult(const StoredResult& r) {
  return r.valid != 0 && plausibleLevel(r.rmsDb) && plausibleLevel(r.peakDb);
}

inline double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Percussive only for a stored 1; anything else was heard as sustained.
inline vuvir::Mode storedHeard(const StoredResult& r) {
  return r.heard == 1 ? vuvir::Mode::Percussive : vuvir::Mode::Sustained;
}

// The mode a result is staged as: a forced mode, or what was heard under Auto.
inline vuvir::Mode stagingMode(int32_t audioMode, vuvir::Mode heard) {
  const vuvir::Mode m = vuvir::clampMode(audioMode);
  return m == vuvir::Mode::Auto ? heard : m;
}

}  // namespace levelsinline
