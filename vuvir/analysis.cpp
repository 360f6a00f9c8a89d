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

inline double levelDb(double v) { return 10 * std::log10(std::max(1e-20, v)); }

// Index of percentile p among k sorted values.
inline int percentileIndex(double p, int k) {
  long i = std::lround(p * (k - 1));
  if (i < 0) i = 0;
  if (i > k - 1) i = k - 1;
  return static_cast<int>(i);
}

// levelDb(v) > t (or >= t), decided on the linear value wherever it is far
// from the threshold, and by the logarithm itself within a hair of it, so the
// answer is always that of comparing the computed level.
struct LevelTest {
  double lo, hi, t;
  explicit LevelTest(double thresholdDb)
      : lo(std::pow(10.0, thresholdDb / 10) * (1 - 1e-9)),
        hi(std::pow(10.0, thresholdDb / 10) * (1 + 1e-9)),
        t(thresholdDb) {}
  bool atLeast(double v) const {
    if (v > hi) return true;  // the common case, and then also max(1e-20, v) > hi
    const double u = std::max(1e-20, v);
    if (u > hi) return true;
    if (u < lo) return false;
    return levelDb(u) >= t;
  }
  // Branch-free away from the threshold: the counting pass sees levels in
  // no particular order.
  int above(double v) const {
    const double u = std::max(1e-20, v);
    if ((u >= lo) & (u <= hi)) return levelDb(u) > t;
    return u > hi;
  }
};

}  // namespace

// The block levels are ordered like the block powers (the level is a
// non-decreasing function of the power, and so is the gap floor applied to
// it), so the walk, the selections and the count work on the powers and take
// logarithms only of the few values they report. Results are those of working
// on the levels throughout.
Analysis analyze(const float* values, int n, double peak, const Settings& settings,
                 double* scratch) {
  Analysis a;
  if (n < kMinBlocks || !values || !scratch) return a;

  // Four running maxima, merged at the end (the maximum does not depend on
  // the order it is taken in).
  float m4[4] = {values[0], values[0], values[0], values[0]};
  int j = 0;
  for (; j + 4 <= n; j += 4)
    for (int q = 0; q < 4; ++q) m4[q] = std::max(m4[q], values[j + q]);
  for (; j < n; ++j) m4[0] = std::max(m4[0], values[j]);
  const float loudest = std::max(std::max(m4[0], m4[1]), std::max(m4[2], m4[3]));
  const double maxDb = std::max(-1e9, levelDb(loudest));
  const double gate = maxDb - kGateBelowMaxDb;
  const double floorDb = maxDb - kFloorBelowMaxDb;
  const LevelTest isLoud(gate);
  // The level kept for a block: quiet gap blocks are floored, and loud blocks
  // lie above the floor anyway.
  auto keptLevel = [floorDb](double v) { return std::max(floorDb, levelDb(v)); };

  int kept = 0;
  double sum = 0;
  j = 0;
  while (j < n) {
    if (isLoud.atLeast(values[j])) {
      scratch[kept++] = values[j];
      sum += values[j];
      ++j;
      continue;
    }
    int r = j + 1;
    while (r < n && !isLoud.atLeast(values[r])) ++r;
    if (r - j <= kMaxGapBlocks) {
      // A gap between events belongs to the material.
      for (int q = j; q < r; ++q) {
        scratch[kept++] = values[q];
        sum += values[q];
      }
    }
    j = r;
  }
  if (kept < kMinBlocks) return a;

  // Three selections, lowest percentile first, each within the part the
  // previous one left above it.
  double* const s = scratch;
  const int i30 = percentileIndex(0.30, kept);
  const int i90 = percentileIndex(0.90, kept);
  const int i95 = percentileIndex(0.95, kept);
  std::nth_element(s, s + i30, s + kept);
  const double p30 = keptLevel(s[i30]);
  std::nth_element(s + i30, s + i90, s + kept);
  const double p90 = keptLevel(s[i90]);
  std::nth_element(s + i90, s + i95, s + kept);
  const double p95 = keptLevel(s[i95]);

  // Blocks within 6 dB of p95. Everything from the lowest selected position
  // whose level is over the line up is over it too (the selections left the
  // buffer partitioned there), so only the part below it is counted. With the
  // floor over the line every kept block is; otherwise the floor cannot lift a
  // block over it.
  const double near = p95 - 6;
  int loud = kept;
  if (!(floorDb > near)) {
    const int from = p30 > near ? i30 : (p90 > near ? i90 : i95);
    const LevelTest isNear(near);
    loud = kept - from;
    for (int q = 0; q < from; ++q) loud += isNear.above(s[q]);
  }

  Analysis r;
  r.density = static_cast<double>(loud) / kept;
  r.spreadDb = p90 - p30;
  const double mean = sum / kept;
  r.rmsDb = mean < 1e-20 ? -200 : 10 * std::log10(mean);
  r.peakDb = 20 * std::log10(std::max(1e-10, peak));
  r.crestDb = r.peakDb - r.rmsDb;
  r.heard = (r.density < 0.5 && r.spreadDb > 10) ? Mode::Percussive : Mode::Sustained;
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
