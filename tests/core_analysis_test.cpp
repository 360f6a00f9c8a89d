// The analysis, the staging rule and the close-call test on worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core_reference.h"
#include "vuvir/analysis.h"

using vuvir::Analysis;
using vuvir::Mode;
using vuvir::Settings;

namespace {

Analysis run(const std::vector<float>& v, double peak = 0.5, Settings s = {}) {
  std::vector<double> scratch(v.size() + 1, -7.0);
  return vuvir::analyze(v.data(), static_cast<int>(v.size()), peak, s, scratch.data());
}

float power(double db) { return static_cast<float>(std::pow(10.0, db / 10)); }

// `hits` loud blocks at 0 dB, each followed by `gap` blocks at -60 dB.
std::vector<float> hitsAndGaps(int hits, int gap) {
  std::vector<float> v;
  for (int h = 0; h < hits; ++h) {
    v.push_back(1.0f);
    v.insert(v.end(), gap, power(-60));
  }
  return v;
}

TEST(Staging, WorkedExamples) {
  struct Case {
    double rms, peak, ceiling;
    Mode m;
    double target, gain;
    bool held;
  } cases[] = {
      {-30, -3, -1, Mode::Sustained, -18, 2, true},      // min(12, 2)
      {-60, -50, -1, Mode::Sustained, -18, 36, false},   // 42 within 49, clamped
      {-20, 40, -1, Mode::Sustained, -18, -36, true},    // limit -41 below the clamp
      {-30, -20, -1, Mode::Percussive, -25, 5, false},
      {-20, -3, -1, Mode::Sustained, -18, 2, false},     // gain equal to limit: not held
      {-10, -0.5, -6, Mode::Percussive, -25, -15, false},
  };
  for (const auto& c : cases) {
    Settings s;
    s.peakCeilingDb = c.ceiling;
    const auto st = vuvir::stageGain(c.rms, c.peak, c.m, s);
    EXPECT_EQ(st.targetDb, c.target) << c.rms << " " << c.peak;
    EXPECT_EQ(st.gainDb, c.gain) << c.rms << " " << c.peak;
    EXPECT_EQ(st.peakHeld, c.held) << c.rms << " " << c.peak;
  }
}

TEST(CloseCall, Table) {
  struct Case {
    double density, spread;
    bool close;
  } cases[] = {
      {0.45, 11, true},    // percussive, distance 0.5
      {0.2, 20, false},    // percussive, distance min(3, 5)
      {0.55, 25, true},    // sustained by density, distance 0.5
      {0.5, 10, true},     // on both thresholds
      {0.8, 0, false},     // clearly sustained
      {0.35, 10.5, true},  // percussive, spread only 0.25 units away
      {0.2, 8.5, true},    // sustained by spread, 0.75 units away
      {0.2, 7, false},     // sustained by spread, 1.5 units away
      {0.61, 30, false},   // sustained by density, 1.1 units away
  };
  for (const auto& c : cases)
    EXPECT_EQ(vuvir::isCloseCall(c.density, c.spread), c.close) << c.density << " " << c.spread;
}

TEST(Analyze, NeedsTwentyBlocks) {
  const Analysis few = run(std::vector<float>(19, 0.1f));
  EXPECT_FALSE(few.valid);
  EXPECT_EQ(few.rmsDb, 0);
  EXPECT_EQ(few.peakDb, 0);
  EXPECT_EQ(few.heard, Mode::Auto);
  EXPECT_TRUE(run(std::vector<float>(20, 0.1f)).valid);
  // Twenty blocks that are mostly a pause leave too few.
  std::vector<float> v(19, 0.1f);
  v.insert(v.end(), 30, 0.0f);
  const Analysis paused = run(v);
  EXPECT_FALSE(paused.valid);
  EXPECT_EQ(paused.gainDb, 0);
}

TEST(Analyze, SteadyToneIsSustained) {
  const Analysis a = run(std::vector<float>(400, 0.01f), 0.2);
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.density, 1);
  EXPECT_EQ(a.spreadDb, 0);
  EXPECT_EQ(a.heard, Mode::Sustained);
  EXPECT_EQ(a.stagedAs, Mode::Sustained);
  EXPECT_NEAR(a.rmsDb, -20, 1e-6);
  EXPECT_NEAR(a.peakDb, 20 * std::log10(0.2), 1e-12);
  EXPECT_EQ(a.crestDb, a.peakDb - a.rmsDb);
  EXPECT_EQ(a.targetDb, -18);
  EXPECT_EQ(a.gainDb, -18 - a.rmsDb);
}

TEST(Analyze, GapsBelongToTheMaterialPausesDoNot) {
  // Up to 20 quiet blocks (200 ms) after each hit: part of the level, floored
  // at -50 dB for the percentiles; 21 and more: left out altogether.
  for (int gap : {1, 20, 21, 40}) {
    const Analysis a = run(hitsAndGaps(60, gap));
    ASSERT_TRUE(a.valid) << gap;
    if (gap <= 20) {
      const double mean = (1.0 + gap * static_cast<double>(power(-60))) / (1 + gap);
      EXPECT_NEAR(a.rmsDb, 10 * std::log10(mean), 1e-9) << gap;
    } else {
      EXPECT_EQ(a.rmsDb, 0) << gap;
      EXPECT_EQ(a.density, 1) << gap;
      EXPECT_EQ(a.spreadDb, 0) << gap;
    }
  }
}

TEST(Analyze, QuietRunsAtTheEdgesFollowTheSameRule) {
  std::vector<float> v(25, 0.0f);  // leading pause: dropped
  v.insert(v.end(), 30, 1.0f);
  v.insert(v.end(), 20, 0.0f);     // trailing gap: kept, floored at -50
  const Analysis a = run(v);
  ASSERT_TRUE(a.valid);
  EXPECT_DOUBLE_EQ(a.rmsDb, 10 * std::log10(30.0 / 50));
  EXPECT_EQ(a.spreadDb, 50);  // p90 at 0 dB, p30 on the -50 dB floor
  EXPECT_DOUBLE_EQ(a.density, 30.0 / 50);
}

TEST(Analyze, GateBoundary) {
  // The smallest float whose level is at or above the gate counts as loud and
  // joins the material; one step below it starts a quiet run of 25 (a pause).
  const float loud = 1.0f;
  const double gate = ref::level(loud) - 35;
  float q = power(-35);
  while (ref::level(q) < gate) q = std::nextafter(q, 1.0f);
  while (ref::level(std::nextafter(q, 0.0f)) >= gate) q = std::nextafter(q, 0.0f);
  for (float quiet : {q, std::nextafter(q, 0.0f)}) {
    std::vector<float> v(30, loud);
    v.insert(v.end(), 25, quiet);
    const Analysis a = run(v);
    ASSERT_TRUE(a.valid);
    const bool counted = ref::level(quiet) >= gate;
    EXPECT_EQ(a.density, counted ? 30.0 / 55 : 1.0);
  }
}

TEST(Analyze, ClassificationThresholdsAreStrict) {
  // density exactly 0.5 with a wide spread: sustained; 0.49 percussive.
  // 50 blocks at 0 dB and 50 at -20 dB (p95 - 6 = -6 splits them).
  std::vector<float> half(50, 1.0f);
  half.insert(half.end(), 50, power(-20));
  const Analysis a = run(half);
  EXPECT_EQ(a.density, 0.5);
  EXPECT_GT(a.spreadDb, 10);
  EXPECT_EQ(a.heard, Mode::Sustained);
  std::vector<float> less(49, 1.0f);
  less.insert(less.end(), 51, power(-20));
  EXPECT_EQ(run(less).heard, Mode::Percussive);

  // spread exactly 10 dB: levels 10 and 0 dB (exact powers of ten).
  std::vector<float> ten(30, 10.0f);
  ten.insert(ten.end(), 70, 1.0f);
  const Analysis b = run(ten);
  EXPECT_LT(b.density, 0.5);
  EXPECT_EQ(b.spreadDb, 10);
  EXPECT_EQ(b.heard, Mode::Sustained);
}

TEST(Analyze, ForcedModeKeepsWhatWasHeard) {
  Settings s;
  s.mode = Mode::Percussive;
  const Analysis a = run(std::vector<float>(100, 0.01f), 0.1, s);
  EXPECT_EQ(a.heard, Mode::Sustained);
  EXPECT_EQ(a.stagedAs, Mode::Percussive);
  EXPECT_EQ(a.targetDb, -25);
  s.mode = Mode::Sustained;
  const Analysis b = run(hitsAndGaps(60, 5), 1.0, s);
  EXPECT_EQ(b.heard, Mode::Percussive);
  EXPECT_EQ(b.stagedAs, Mode::Sustained);
  EXPECT_EQ(b.targetDb, -18);
}

TEST(Analyze, SilenceInsideTheMaterialStaysFinite) {
  // Only the floors keep digital silence finite: all-zero blocks and a zero peak.
  const Analysis a = run(std::vector<float>(40, 0.0f), 0.0);
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.rmsDb, -200);
  EXPECT_EQ(a.peakDb, -200);
  EXPECT_EQ(a.crestDb, 0);
  EXPECT_EQ(a.gainDb, 36);
  EXPECT_FALSE(a.peakHeld);
}

}  // namespace
