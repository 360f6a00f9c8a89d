// The analysis, the staging rule and the close-call test on worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vuvir/analysis.h"

using vuvir::Analysis;
using vuvir::Mode;
using vuvir::Settings;

namespace {

// The work buffer is exactly as long as the input, as the meter's is when a
// capture keeps all 1001 blocks.
Analysis run(const std::vector<float>& v, double peak = 0.5, Settings s = {}) {
  std::vector<double> scratch(v.size(), -7.0);
  return vuvir::analyze(v.data(), static_cast<int>(v.size()), peak, s, scratch.data());
}

float power(double db) { return static_cast<float>(std::pow(10.0, db / 10)); }
double level(double v) { return 10 * std::log10(std::max(1e-20, v)); }

// The smallest float whose level is at or above `db` (strict: over `db`):
// around it only the exact level decides a threshold.
float smallestAtLeast(double db, bool strict = false) {
  auto in = [&](float f) { return strict ? level(f) > db : level(f) >= db; };
  float q = power(db);
  while (!in(q)) q = std::nextafter(q, 1e30f);
  while (in(std::nextafter(q, 0.0f))) q = std::nextafter(q, 0.0f);
  return q;
}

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
  EXPECT_FALSE(run({}).valid);
  EXPECT_FALSE(vuvir::analyze(nullptr, 40, 0.5, {}, nullptr).valid);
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
  const float q = smallestAtLeast(level(loud) - 35);
  for (float quiet : {q, std::nextafter(q, 0.0f)}) {
    std::vector<float> v(30, loud);
    v.insert(v.end(), 25, quiet);
    const Analysis a = run(v);
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.density, quiet == q ? 30.0 / 55 : 1.0);
  }
}

TEST(Analyze, DensityCountsStrictlyOverSixDecibelsUnderP95) {
  // 60 blocks at 0 dB (p95) and 40 quieter ones: over -6 dB they count,
  // one float step lower they do not.
  const float q = smallestAtLeast(level(1.0f) - 6, true);
  for (float quiet : {q, std::nextafter(q, 0.0f)}) {
    std::vector<float> v(60, 1.0f);
    v.insert(v.end(), 40, quiet);
    const Analysis a = run(v);
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.density, quiet == q ? 1.0 : 0.6);
  }
}

// Percentile p of k levels is the one at position lround(p (k - 1)) of the
// levels sorted ascending, halves rounded up. The blocks here are k distinct
// levels 0.45 dB apart, in a scrambled order; the table gives the positions
// of p30, p90 and p95 (counted from the quietest) and how many blocks lie
// over p95 - 6 dB (13.3 steps under p95, so never on the line).
TEST(Analyze, PercentilePositions) {
  constexpr double kStep = 0.45;
  const struct { int k, i30, i90, i95, near; } cases[] = {
      {20, 6, 17, 18, 15},
      {26, 8, 23, 24, 15},   // 7.5 and 22.5 round up
      {31, 9, 27, 29, 15},   // 28.5 rounds up
      {36, 11, 32, 33, 16},  // 10.5 and 31.5 round up
      {77, 23, 68, 72, 18},  // 0.3 x 76 = 22.8, 0.9 x 76 = 68.4, 0.95 x 76 = 72.2
  };
  for (const auto& c : cases) {
    std::vector<float> v(c.k);
    // Block j holds sorted position (17 j) mod k; 17 is prime to every k here.
    for (int j = 0; j < c.k; ++j) v[j] = power(-kStep * (c.k - 1 - (17 * j) % c.k));
    const Analysis a = run(v);
    ASSERT_TRUE(a.valid) << c.k;
    EXPECT_NEAR(a.spreadDb, kStep * (c.i90 - c.i30), 1e-5) << c.k;
    EXPECT_EQ(a.density, static_cast<double>(c.near) / c.k) << c.k;
  }
}

TEST(Analyze, AFullBufferOfBlocks) {
  // 1001 blocks (the most a capture keeps) with levels 0.031 dB apart over
  // 31 dB, in a scrambled order, then with a pause in their middle.
  std::vector<float> v(1001);
  for (int j = 0; j < 1001; ++j) v[j] = power(-0.031 * (1000 - (17 * j) % 1001));
  const Analysis a = run(v);
  ASSERT_TRUE(a.valid);
  EXPECT_NEAR(a.spreadDb, 0.031 * (900 - 300), 1e-5);
  EXPECT_EQ(a.density, 244.0 / 1001);  // over position 950 - 193.5
  EXPECT_EQ(a.heard, Mode::Percussive);
  for (int j = 400; j < 430; ++j) v[j] = 0.0f;
  const Analysis b = run(v);
  ASSERT_TRUE(b.valid);
  double sum = 0;
  for (float x : v) sum += x;
  EXPECT_NEAR(b.rmsDb, 10 * std::log10(sum / 971), 1e-9);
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

namespace {

bool sameResult(const Analysis& a, const Analysis& b) {
  return a.valid == b.valid && a.rmsDb == b.rmsDb && a.peakDb == b.peakDb && a.density == b.density &&
         a.spreadDb == b.spreadDb && a.heard == b.heard && a.gainDb == b.gainDb && a.peakHeld == b.peakHeld;
}

}  // namespace

TEST(AnalyzeDetail, SaysWhatEachBlockWasTakenAsAndChangesNothing) {
  // Hits with gaps of 20 blocks (counted, floored) then of 21 (a pause).
  std::vector<float> v = hitsAndGaps(30, 20);
  const std::size_t gapsEnd = v.size();
  const std::vector<float> paused = hitsAndGaps(30, 21);
  v.insert(v.end(), paused.begin(), paused.end());
  std::vector<vuvir::BlockUse> use(v.size(), vuvir::BlockUse{7});
  vuvir::AnalysisDetail d;
  d.use = use.data();
  std::vector<double> scratch(v.size());
  const Analysis a = vuvir::analyze(v.data(), static_cast<int>(v.size()), 0.5, {}, scratch.data(), &d);
  ASSERT_TRUE(a.valid);
  EXPECT_TRUE(sameResult(a, run(v)));
  for (std::size_t i = 0; i < v.size(); ++i) {
    const bool hit = v[i] == 1.0f;
    const vuvir::BlockUse want = hit ? vuvir::BlockUse::Counted
                                 : i < gapsEnd ? vuvir::BlockUse::Gap
                                               : vuvir::BlockUse::Pause;
    ASSERT_EQ(use[i], want) << i;
  }
  // The figures come from the percentiles it reports.
  EXPECT_EQ(d.maxDb, 0);
  EXPECT_EQ(d.gateDb, -35);
  EXPECT_EQ(d.floorDb, -50);
  EXPECT_EQ(d.counted, 30 * 21 + 30);
  EXPECT_EQ(a.spreadDb, d.p90Db - d.p30Db);
  EXPECT_EQ(a.density, static_cast<double>(d.near) / d.counted);
}
