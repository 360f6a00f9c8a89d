// A deliberately plain second implementation of the meter and the analysis:
// full sorts, straightforward loops, allocation wherever convenient. The
// tests require the real ones to agree with it bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "vuvir/analysis.h"

namespace ref {

// The clamp puts zero power at -200 dB instead of minus infinity, so later comparisons and
// subtractions stay finite.
inline double level(double v) { return 10 * std::log10(std::max(1e-20, v)); }

// Takes mean-square power per block and a linear peak. Gating picks the blocks that count, then
// percentiles of their levels choose the mode and their mean power sets the gain. With fewer than
// 20 blocks, before or after gating, it returns before valid is set.
inline vuvir::Analysis analyze(const std::vector<float>& values, double peak,
                               const vuvir::Settings& s) {
  vuvir::Analysis a;
  const int n = static_cast<int>(values.size());
  if (n < 20) return a;
  double maxDb = -1e9;
  for (float v : values) maxDb = std::max(maxDb, level(v));
  const double gate = maxDb - 35, floor = maxDb - 50;

  std::vector<double> kept;
  double sum = 0;
  for (int j = 0; j < n;) {
    if (level(values[j]) >= gate) {
      kept.push_back(level(values[j]));
      sum += values[j];
      ++j;
      continue;
    }
    // A run below the gate is judged whole: 20 blocks stay in as a gap within the sound, 21 are
    // dropped from both the levels and the mean.
    int r = j;
    while (r < n && level(values[r]) < gate) ++r;
    if (r - j <= 20) {
      for (int q = j; q < r; ++q) {
        // Only the level is raised to the floor; the sum takes the raw power. With the loudest
        // block at -10 dB, a silent one ranks as -60 dB yet adds nothing to the mean.
        kept.push_back(std::max(floor, level(values[q])));
        sum += values[q];
      }
    }
    j = r;
  }
  const int k = static_cast<int>(kept.size());
  if (k < 20) return a;
  std::vector<double> sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  auto pct = [&](double p) {
    // Nearest rank, without interpolation: for k = 20, p95 gives 18.05 and so index 18, the second
    // loudest.
    long i = std::lround(p * (k - 1));
    return sorted[std::clamp<long>(i, 0, k - 1)];
  };
  const double p95 = pct(0.95), p90 = pct(0.90), p30 = pct(0.30);
  int near = 0;
  for (double l : kept)
    if (l > p95 - 6) ++near;
  a.density = static_cast<double>(near) / k;
  a.spreadDb = p90 - p30;
  const double mean = sum / k;
  a.rmsDb = mean < 1e-20 ? -200 : 10 * std::log10(mean);
  a.peakDb = 20 * std::log10(std::max(1e-10, peak));
  a.crestDb = a.peakDb - a.rmsDb;
  a.heard = a.density < 0.5 && a.spreadDb > 10 ? vuvir::Mode::Percussive : vuvir::Mode::Sustained;
  a.stagedAs = s.mode == vuvir::Mode::Auto ? a.heard : s.mode;
  a.targetDb = a.stagedAs == vuvir::Mode::Percussive ? s.percussiveTargetDb : s.sustainedTargetDb;
  // With target -18, RMS -30, peak -6 and ceiling -1, the wanted gain is 12 dB but the limit is 5,
  // so gain becomes 5 and peakHeld is set.
  const double limit = s.peakCeilingDb - a.peakDb;
  a.gainDb = a.targetDb - a.rmsDb;
  a.peakHeld = a.gainDb > limit;
  if (a.peakHeld) a.gainDb = limit;
  a.gainDb = std::clamp(a.gainDb, -36.0, 36.0);
  a.valid = true;
  return a;
}

// Frame-by-frame meter over whole signals (channels of equal length).
struct Capture {
  bool completed = false;
  std::vector<float> blocks;
  double peak = 0;
  long framesUsed = 0;  // frames consumed up to and including the completing one
  vuvir::Analysis result;
};

inline Capture capture(const std::vector<std::vector<double>>& ch, int blockLen, int needed,
                       const vuvir::Settings& s) {
  Capture c;
  const int nch = static_cast<int>(ch.size());
  const long frames = nch ? static_cast<long>(ch[0].size()) : 0;
  double sum = 0, bpeak = 0;
  int inBlock = 0;
  for (long i = 0; i < frames; ++i) {
    double sq = 0, p = 0;
    for (int k = 0; k < nch; ++k) {
      sq += ch[k][i] * ch[k][i];
      p = std::max(p, std::fabs(ch[k][i]));
    }
    // One bad channel drops the frame for all of them, before it can reach the sum or the block's
    // frame count.
    if (!std::isfinite(sq)) continue;
    sum += sq * (1.0 / std::max(nch, 1));
    ++inBlock;
    bpeak = std::max(p, bpeak);
    if (inBlock == blockLen) {
      const double ms = sum / inBlock;
      // A block at exactly -70 dB is silence, and its peak is discarded with it.
      if (level(ms) > -70) {
        c.blocks.push_back(static_cast<float>(ms));
        c.peak = std::max(c.peak, bpeak);
      }
      sum = 0;
      bpeak = 0;
      inBlock = 0;
      if (static_cast<int>(c.blocks.size()) >= needed) {
        c.completed = true;
        c.framesUsed = i + 1;
        c.result = analyze(c.blocks, c.peak, s);
        return c;
      }
    }
  }
  return c;
}

}  // namespace ref
