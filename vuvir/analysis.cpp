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

}  // namespace

Analysis analyze(const float* values, int n, double peak, const Settings& settings,
                 double* scratch) {
  Analysis a;
  if (n < kMinBlocks || !values || !scratch) return a;

  // One logarithm per block: the levels are cached in scratch, which the walk
  // below then overwrites from the front (it never writes ahead of its read).
  double maxDb = -1e9;
  for (int j = 0; j < n; ++j) {
    const double l = levelDb(values[j]);
    scratch[j] = l;
    if (l > maxDb) maxDb = l;
  }
  const double gate = maxDb - kGateBelowMaxDb;
  const double floorDb = maxDb - kFloorBelowMaxDb;

  int kept = 0;
  double sum = 0;
  int j = 0;
  while (j < n) {
    if (scratch[j] >= gate) {
      scratch[kept++] = scratch[j];
      sum += values[j];
      ++j;
      continue;
    }
    int r = j + 1;
    while (r < n && scratch[r] < gate) ++r;
    if (r - j <= kMaxGapBlocks) {
      // A gap between events belongs to the material, floored so that digital
      // silence does not drag the percentiles down.
      for (int q = j; q < r; ++q) {
        scratch[kept++] = std::max(floorDb, scratch[q]);
        sum += values[q];
      }
    }
    j = r;
  }
  if (kept < kMinBlocks) return a;

  // Three selections, each within the part the previous one left below it.
  double* const s = scratch;
  const int i95 = percentileIndex(0.95, kept);
  const int i90 = percentileIndex(0.90, kept);
  const int i30 = percentileIndex(0.30, kept);
  std::nth_element(s, s + i95, s + kept);
  const double p95 = s[i95];
  std::nth_element(s, s + i90, s + i95);
  const double p90 = s[i90];
  std::nth_element(s, s + i30, s + i90);
  const double p30 = s[i30];

  const double near = p95 - 6;
  int loud = 0;
  for (int q = 0; q < kept; ++q) loud += s[q] > near;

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
