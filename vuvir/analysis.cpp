// The analysis of a capture's kept blocks: level with long pauses removed,
// percussive/sustained classification, and the staged gain.
#include "vuvir/analysis.h"

#include <algorithm>
#include <cmath>

namespace vuvir {

namespace {

constexpr int kMinBlocks = 20;
constexpr int kMaxGapBlocks = 20;  // a quiet run longer than this is a pause
constexpr double kGateBelowMaxDb = 35;
constexpr double kFloorBelowMaxDb = 50;

// Index of percentile p among k sorted values.
inline int percentileIndex(double p, int k) {
  long i = std::lround(p * (k - 1));
  if (i < 0) i = 0;
  if (i > k - 1) i = k - 1;
  return static_cast<int>(i);
}

// Percentile p of the first k entries of s, which it reorders.
inline double percentile(double* s, int k, double p) {
  const int i = percentileIndex(p, k);
  std::nth_element(s, s + i, s + k);
  return s[i];
}

}  // namespace

Analysis analyze(const float* values, int n, double peak, const Settings& settings,
                 double* scratch, AnalysisDetail* detail) {
  Analysis a;
  if (n < kMinBlocks || !values || !scratch) return a;

  // Every block's level, once: scratch[j] is the level of block j.
  double* const level = scratch;
  double maxDb = -1e9;
  for (int j = 0; j < n; ++j) {
    level[j] = blockLevelDb(values[j]);
    maxDb = std::max(maxDb, level[j]);
  }
  const double gate = maxDb - kGateBelowMaxDb;
  const double floorDb = maxDb - kFloorBelowMaxDb;
  BlockUse* const use = detail ? detail->use : nullptr;

  // Keep the blocks that belong to the material, compacted to the front of
  // the same buffer: the write position never passes the read position.
  int kept = 0;
  double sum = 0;
  for (int j = 0; j < n;) {
    if (level[j] >= gate) {
      sum += values[j];
      scratch[kept++] = level[j];
      if (use) use[j] = BlockUse::Counted;
      ++j;
      continue;
    }
    int r = j + 1;
    while (r < n && level[r] < gate) ++r;
    const bool gap = r - j <= kMaxGapBlocks;
    if (gap) {
      // A gap between events belongs to the material, floored.
      for (int q = j; q < r; ++q) {
        sum += values[q];
        scratch[kept++] = std::max(floorDb, level[q]);
      }
    }
    if (use) std::fill(use + j, use + r, gap ? BlockUse::Gap : BlockUse::Pause);
    j = r;  // a longer run is a pause and is left out
  }
  if (detail) {
    detail->maxDb = maxDb;
    detail->gateDb = gate;
    detail->floorDb = floorDb;
    detail->counted = kept;
  }
  if (kept < kMinBlocks) return a;

  const double p95 = percentile(scratch, kept, 0.95);
  const double p90 = percentile(scratch, kept, 0.90);
  const double p30 = percentile(scratch, kept, 0.30);
  int near = 0;
  for (int q = 0; q < kept; ++q) near += scratch[q] > p95 - kDensityBandDb;
  if (detail) {
    detail->p30Db = p30;
    detail->p90Db = p90;
    detail->p95Db = p95;
    detail->near = near;
  }

  Analysis r;
  r.density = static_cast<double>(near) / kept;
  r.spreadDb = p90 - p30;
  const double mean = sum / kept;
  r.rmsDb = mean < 1e-20 ? -200 : 10 * std::log10(mean);
  r.peakDb = 20 * std::log10(std::max(1e-10, peak));
  r.crestDb = r.peakDb - r.rmsDb;
  r.heard = (r.density < kPercussiveDensityBelow && r.spreadDb > kPercussiveSpreadAboveDb) ? Mode::Percussive
                                                                                        : Mode::Sustained;
  r.stagedAs = (settings.mode == Mode::Percussive || settings.mode == Mode::Sustained)
                   ? settings.mode
                   : r.heard;
  const Staging st = stageGain(r.rmsDb, r.peakDb, r.stagedAs, settings);
  r.targetDb = st.targetDb;
  r.gainDb = st.gainDb;
  r.peakHeld = st.peakHeld;
  r.valid = true;
  return r;
}

}  // namespace vuvir
