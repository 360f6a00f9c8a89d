// Random material through the real meter and analysis and through the plain
// reference: every field must agree exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core_reference.h"
#include "vuvir/meter.h"

namespace {

void expectSame(const vuvir::Analysis& a, const vuvir::Analysis& b, int seed) {
  EXPECT_EQ(a.valid, b.valid) << seed;
  // Bitwise, so -0 against +0 or a differently rounded level shows.
  auto bits = [](double d) { uint64_t u; std::memcpy(&u, &d, 8); return u; };
  EXPECT_EQ(bits(a.rmsDb), bits(b.rmsDb)) << seed << " " << a.rmsDb << " " << b.rmsDb;
  EXPECT_EQ(bits(a.peakDb), bits(b.peakDb)) << seed;
  EXPECT_EQ(bits(a.crestDb), bits(b.crestDb)) << seed;
  EXPECT_EQ(bits(a.density), bits(b.density)) << seed << " " << a.density << " " << b.density;
  EXPECT_EQ(bits(a.spreadDb), bits(b.spreadDb)) << seed << " " << a.spreadDb << " " << b.spreadDb;
  EXPECT_EQ(a.heard, b.heard) << seed;
  EXPECT_EQ(a.stagedAs, b.stagedAs) << seed;
  EXPECT_EQ(bits(a.targetDb), bits(b.targetDb)) << seed;
  EXPECT_EQ(bits(a.gainDb), bits(b.gainDb)) << seed;
  EXPECT_EQ(a.peakHeld, b.peakHeld) << seed;
}

// Block levels shaped like real material: events with decays, gaps and pauses
// of random lengths, repeated values, digital silence, occasional extremes.
std::vector<float> randomLevels(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<float> v;
  const double base = -60 + 55 * u(rng);
  while (static_cast<int>(v.size()) < n) {
    const int kind = static_cast<int>(u(rng) * 5);
    const int len = 1 + static_cast<int>(u(rng) * (u(rng) < 0.5 ? 25 : 60));
    for (int i = 0; i < len && static_cast<int>(v.size()) < n; ++i) {
      double db;
      switch (kind) {
        case 0: db = base - 0.8 * i; break;              // hit and decay
        case 1: db = base - 40 - 20 * u(rng); break;     // quiet stretch
        case 2: v.push_back(0.0f); continue;             // digital silence
        case 3: db = base + 3 * std::round(u(rng)); break; // steady, many ties
        default: db = base - 30 * u(rng); break;
      }
      v.push_back(static_cast<float>(std::pow(10.0, db / 10)));
    }
  }
  // Put some blocks within a float step of the gate (35 dB under the loudest)
  // and of 6 dB under other blocks, where only the exact level decides.
  if (n > 0 && u(rng) < 0.5) {
    const double top = ref::level(*std::max_element(v.begin(), v.end()));
    for (int i = 0; i < n / 10; ++i) {
      const double db = u(rng) < 0.5 ? top - 35 : ref::level(v[rng() % n]) - 6;
      float f = static_cast<float>(std::pow(10.0, db / 10));
      for (int step = static_cast<int>(rng() % 3); step > 0; --step)
        f = std::nextafter(f, u(rng) < 0.5 ? 0.0f : 1e30f);
      v[rng() % n] = f;
    }
  }
  return v;
}

vuvir::Settings randomSettings(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  vuvir::Settings s;
  s.captureSeconds = 1 + 9 * u(rng);
  s.sustainedTargetDb = -30 + 24 * u(rng);
  s.percussiveTargetDb = -40 + 30 * u(rng);
  s.peakCeilingDb = -12 * u(rng);
  s.mode = vuvir::clampMode(static_cast<int>(u(rng) * 3));
  return s;
}

TEST(Reference, AnalyzeAgreesOnRandomLevels) {
  std::vector<double> scratch(1001);
  int heard[3] = {0, 0, 0};
  for (int seed = 0; seed < 3000; ++seed) {
    std::mt19937 rng(seed);
    const int n = seed % 7 == 0 ? static_cast<int>(rng() % 40) : 20 + static_cast<int>(rng() % 982);
    const std::vector<float> v = randomLevels(rng, n);
    const double peak = std::uniform_real_distribution<double>(0, 1.2)(rng);
    const vuvir::Settings s = randomSettings(rng);
    const vuvir::Analysis a = vuvir::analyze(v.data(), n, peak, s, scratch.data());
    expectSame(a, ref::analyze(v, peak, s), seed);
    ++heard[static_cast<int>(a.heard)];
  }
  // The table must reach both decisions and the invalid result.
  EXPECT_GT(heard[0], 100);
  EXPECT_GT(heard[1], 300);
  EXPECT_GT(heard[2], 300);
}

TEST(Reference, MeterAgreesOnRandomSignals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  int completed = 0;
  for (int seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double rates[] = {22050, 44100, 48000, 96000};
    const double rate = rates[seed % 4];
    const int nch = 1 + seed % 2;
    const vuvir::Settings s = randomSettings(rng);
    const long frames = static_cast<long>(rate * (s.captureSeconds + 2 + 3 * u(rng)));
    // Bursts of noise at random levels with silent and near-silent stretches,
    // and a few bad frames.
    std::vector<std::vector<double>> ch(nch, std::vector<double>(frames));
    double amp = 0;
    for (long i = 0; i < frames; ++i) {
      if (i % 2000 == 0) amp = u(rng) < 0.2 ? 0 : std::pow(10.0, -90 * u(rng) / 20);
      for (auto& c : ch) c[i] = amp * (2 * u(rng) - 1);
      if (u(rng) < 1e-4) ch[rng() % nch][i] = nan;
    }
    vuvir::Meter m;
    m.prepare(rate, {});
    m.start(s);
    const int hostBlock = 1 + static_cast<int>(rng() % 1500);
    long completedAt = -1;
    for (long at = 0; at < frames; at += hostBlock) {
      const int n = static_cast<int>(std::min<long>(hostBlock, frames - at));
      double* p[2] = {ch[0].data() + at, ch[nch - 1].data() + at};
      if (m.process(p, nch, n)) {
        completedAt = at;
        break;
      }
    }
    const ref::Capture r = ref::capture(ch, m.blockLen, m.blocksNeeded, s);
    ASSERT_EQ(completedAt >= 0, r.completed) << seed;
    completed += r.completed;
    if (r.completed) {
      EXPECT_LE(completedAt, r.framesUsed);
      EXPECT_GT(completedAt + hostBlock, r.framesUsed - 1);
    }
    ASSERT_EQ(m.blocksKept, static_cast<int>(r.blocks.size())) << seed;
    EXPECT_EQ(0, std::memcmp(m.blocks.data(), r.blocks.data(), r.blocks.size() * sizeof(float))) << seed;
    EXPECT_EQ(m.peak, r.peak) << seed;
    expectSame(m.result, r.result, seed);
  }
  EXPECT_GT(completed, 15);
  EXPECT_LT(completed, 55);
}

}  // namespace
