// The capture meter: block cutting, the sound gate, lifecycle, channel
// handling, sample rates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "vuvir/meter.h"

using vuvir::Meter;
using vuvir::Settings;

namespace {

Settings seconds(double s) {
  Settings st;
  st.captureSeconds = s;
  return st;
}

std::vector<double> sine(long frames, double amp, double rate, double hz = 441) {
  std::vector<double> v(frames);
  for (long i = 0; i < frames; ++i) v[i] = amp * std::sin(2 * std::numbers::pi * hz * i / rate);
  return v;
}

// Feeds a whole mono or stereo signal in host blocks; returns the number of
// process() calls that returned true.
int feed(Meter& m, std::vector<double>* ch, int nch, int hostBlock = 512) {
  int done = 0;
  const long frames = static_cast<long>(ch[0].size());
  for (long at = 0; at < frames; at += hostBlock) {
    const int n = static_cast<int>(std::min<long>(hostBlock, frames - at));
    double* p[2] = {ch[0].data() + at, nch > 1 ? ch[1].data() + at : nullptr};
    done += m.process(p, nch, n);
  }
  return done;
}

int feedMono(Meter& m, std::vector<double> v, int hostBlock = 512) { return feed(m, &v, 1, hostBlock); }

TEST(Meter, BlockLengthAndNeededBlocks) {
  const struct { double rate; int len; } rates[] = {
      {22050, 221}, {44100, 441}, {48000, 480}, {88200, 882}, {96000, 960}, {0, 480}, {-1, 480}, {50, 1}};
  for (const auto& r : rates) {
    Meter m;
    m.prepare(r.rate, {});
    EXPECT_EQ(m.blockLen, r.len) << r.rate;
    EXPECT_EQ(m.blocks.size(), 1001u);
    EXPECT_EQ(m.scratch.size(), 1001u);
  }
  const struct { double s; int needed; } lengths[] = {{1, 100}, {4, 400}, {10, 1000}, {0.3, 50}, {20, 1001}, {2.345, 235}};
  for (const auto& l : lengths) {
    Meter m;
    m.prepare(48000, {});
    m.start(seconds(l.s));
    EXPECT_EQ(m.blocksNeeded, l.needed) << l.s;
  }
}

// Rates no host can run at count as 48 kHz, like a missing one: the block
// length of 3e11 Hz or more does not fit the int32 field.
TEST(Meter, RatesOutsideTheSaneRangePrepareAs48k) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  const struct { double rate; int len; } rates[] = {
      {0, 480}, {-44100, 480}, {-inf, 480}, {nan, 480}, {inf, 480}, {3e11, 480},
      {big, 480}, {std::nextafter(10e6, inf), 480}, {10e6, 100000}, {44100, 441},
      {96000, 960}, {std::numeric_limits<double>::denorm_min(), 1}};
  for (const auto& r : rates) {
    Meter m;
    m.prepare(r.rate, {});
    EXPECT_EQ(m.blockLen, r.len) << r.rate;
    // Prepared meters capture at any of these: one second of tone here is
    // 100 blocks unless the block length is one frame.
    m.start(seconds(1));
    const long frames = 100L * m.blockLen;
    EXPECT_EQ(feedMono(m, std::vector<double>(frames, 0.5)), 1) << r.rate;
    EXPECT_EQ(m.blocksKept, 100) << r.rate;
  }
}

TEST(Meter, CapturesAtEverySampleRate) {
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0}) {
    Meter m;
    m.prepare(rate, {});
    m.start(seconds(1));
    EXPECT_EQ(feedMono(m, sine(static_cast<long>(rate * 1.5), 0.5, rate)), 1) << rate;
    EXPECT_EQ(m.blocksKept, 100);
    const auto a = m.takeResult();
    ASSERT_TRUE(a.valid) << rate;
    EXPECT_NEAR(a.rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.01) << rate;
    EXPECT_NEAR(a.peakDb, 20 * std::log10(0.5), 0.05) << rate;  // sampled peak
    EXPECT_EQ(a.heard, vuvir::Mode::Sustained);
  }
}

TEST(Meter, SilenceNeverCompletes) {
  // Digital silence, and a tone whose blocks sit at -73 dB.
  for (double amp : {0.0, std::sqrt(2.0) * std::pow(10.0, -73.0 / 20)}) {
    Meter m;
    m.prepare(48000, {});
    m.start(seconds(1));
    EXPECT_EQ(feedMono(m, sine(48000 * 20, amp, 48000)), 0);
    EXPECT_EQ(m.blocksKept, 0);
    EXPECT_EQ(m.progress(), 0);
    EXPECT_EQ(m.state, Meter::Capturing);
  }
}

TEST(Meter, MinusSeventyIsSilence) {
  // One-frame blocks (rate 100): a block is exactly its squared sample.
  double x = std::sqrt(1e-7);
  ASSERT_EQ(10 * std::log10(x * x), -70.0);
  for (double sample : {x, x * 1.000001}) {
    Meter m;
    m.prepare(100, {});
    m.start(seconds(1));
    std::vector<double> v(10, sample);
    feedMono(m, v);
    EXPECT_EQ(m.blocksKept, sample == x ? 0 : 10);
  }
}

TEST(Meter, SilencePausesTheClockAndItsPeakIsIgnored) {
  Meter m;
  m.prepare(48000, {});
  m.start(seconds(1));
  feedMono(m, sine(24000, 0.001, 48000));  // 50 blocks at about -63 dB
  EXPECT_EQ(m.blocksKept, 50);
  EXPECT_DOUBLE_EQ(m.progress(), 0.5);
  // Two seconds of blocks with one click each: mean square -73 dB, yet a
  // sample peak above the sound's.
  std::vector<double> clicks(96000, 0.0);
  for (long i = 100; i < 96000; i += 480) clicks[i] = std::sqrt(480 * 5e-8);
  ASSERT_GT(clicks[100], 0.004);
  feedMono(m, clicks);
  EXPECT_EQ(m.blocksKept, 50);
  EXPECT_EQ(feedMono(m, sine(24000, 0.001, 48000)), 1);
  const auto a = m.takeResult();
  EXPECT_NEAR(a.peakDb, -60, 0.01);
}

TEST(Meter, NonFiniteFramesAreDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Meter m;
  m.prepare(48000, {});
  m.start(seconds(1));
  // 479 good frames, bad ones in either channel, then the 480th good frame.
  std::vector<double> ch[2] = {std::vector<double>(479, 0.1), std::vector<double>(479, 0.1)};
  for (double bad : {nan, inf, -inf}) {
    ch[0].push_back(bad);
    ch[1].push_back(0.1);
    ch[0].push_back(0.1);
    ch[1].push_back(bad);
  }
  ch[0].push_back(0.1);
  ch[1].push_back(0.1);
  feed(m, ch, 2, 100);
  EXPECT_EQ(m.blocksKept, 1);
  EXPECT_EQ(m.blockFrames, 0);
  EXPECT_EQ(m.blocks[0], static_cast<float>(0.1 * 0.1));
  EXPECT_EQ(m.peak, 0.1);
}

TEST(Meter, CompletesMidBufferAndThenRests) {
  Meter m;
  m.prepare(48000, {});
  m.start(seconds(1));
  std::vector<double> v = sine(48000 * 3, 0.3, 48000);
  v[48000 + 10] = 0.9;  // after the completing block: must not be measured
  double* p[1] = {v.data()};
  EXPECT_TRUE(m.process(p, 1, static_cast<int>(v.size())));
  EXPECT_EQ(m.state, Meter::Finished);
  EXPECT_EQ(m.blocksKept, 100);
  EXPECT_EQ(m.blockFrames, 0);
  EXPECT_NEAR(m.result.peakDb, 20 * std::log10(0.3), 0.01);
  EXPECT_EQ(m.progress(), 1.0);
  EXPECT_FALSE(m.process(p, 1, static_cast<int>(v.size())));
  EXPECT_EQ(m.blocksKept, 100);
  EXPECT_TRUE(m.takeResult().valid);
  EXPECT_EQ(m.state, Meter::Idle);
  EXPECT_EQ(m.progress(), 0);
  EXPECT_FALSE(m.process(p, 1, static_cast<int>(v.size())));
}

// How the host cuts its buffers changes nothing: noise bursts at random
// levels with silent and near-silent stretches and a few NaN frames, fed one
// frame at a time and in buffers of other sizes, give the same kept blocks
// bit for bit, the same peak and analysis, and complete in the call holding
// the same frame.
TEST(Meter, HostBufferSizesDoNotChangeTheCapture) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int seed = 0; seed < 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double rate = seed % 3 == 0 ? 44100 : (seed % 3 == 1 ? 48000 : 96000);
    const int nch = 1 + seed % 2;
    const long frames = static_cast<long>(rate * 4);
    std::vector<double> ch[2] = {std::vector<double>(frames), std::vector<double>(frames)};
    double amp = 0;
    for (long i = 0; i < frames; ++i) {
      if (i % 2000 == 0) amp = u(rng) < 0.2 ? 0 : std::pow(10.0, -90 * u(rng) / 20);
      for (auto& c : ch) c[i] = amp * (2 * u(rng) - 1);
      if (u(rng) < 1e-4) ch[rng() % nch][i] = nan;
    }
    auto capture = [&](int hostBlock, long* completedAt) {
      Meter m;
      m.prepare(rate, {});
      m.start(seconds(1.5));
      *completedAt = -1;
      for (long at = 0; at < frames && *completedAt < 0; at += hostBlock) {
        const int n = static_cast<int>(std::min<long>(hostBlock, frames - at));
        double* p[2] = {ch[0].data() + at, ch[nch - 1].data() + at};
        if (m.process(p, nch, n)) *completedAt = at;
      }
      return m;
    };
    long frame = 0;
    const Meter one = capture(1, &frame);
    ASSERT_GE(frame, 0) << seed;
    ASSERT_TRUE(one.result.valid) << seed;
    for (int hostBlock : {7, 441, 512, 1500, 65536}) {
      long at = 0;
      const Meter m = capture(hostBlock, &at);
      EXPECT_TRUE(at <= frame && frame < at + hostBlock) << seed << " " << hostBlock;
      ASSERT_EQ(m.blocksKept, one.blocksKept);
      EXPECT_EQ(0, std::memcmp(m.blocks.data(), one.blocks.data(), sizeof(float) * one.blocksKept))
          << seed << " " << hostBlock;
      EXPECT_EQ(m.peak, one.peak);
      const vuvir::Analysis &a = m.result, &b = one.result;
      EXPECT_TRUE(a.valid == b.valid && a.rmsDb == b.rmsDb && a.peakDb == b.peakDb &&
                  a.density == b.density && a.spreadDb == b.spreadDb && a.heard == b.heard &&
                  a.gainDb == b.gainDb)
          << seed << " " << hostBlock;
    }
  }
}

TEST(Meter, OneOfTwoChannelsMeasuresThreeDecibelsLower) {
  auto measure = [](int nch, bool both) {
    Meter m;
    m.prepare(48000, {});
    m.start(seconds(1));
    std::vector<double> ch[2] = {sine(60000, 0.25, 48000), std::vector<double>(60000, 0.0)};
    if (both) ch[1] = ch[0];
    EXPECT_EQ(feed(m, ch, nch), 1);
    return m.takeResult();
  };
  const auto mono = measure(1, false), one = measure(2, false), both = measure(2, true);
  EXPECT_EQ(both.rmsDb, mono.rmsDb);
  EXPECT_NEAR(mono.rmsDb - one.rmsDb, 10 * std::log10(2.0), 1e-6);
  EXPECT_EQ(one.peakDb, mono.peakDb);
}

TEST(Meter, PrepareRestartsARunningCapture) {
  Meter m;
  m.prepare(48000, {});
  m.start(seconds(4));
  feedMono(m, sine(10000, 0.5, 48000));
  ASSERT_GT(m.blocksKept, 0);
  m.prepare(44100, seconds(2));
  EXPECT_EQ(m.state, Meter::Capturing);
  EXPECT_EQ(m.blockLen, 441);
  EXPECT_EQ(m.blocksNeeded, 200);
  EXPECT_EQ(m.settings.captureSeconds, 2);
  EXPECT_EQ(m.blocksKept, 0);
  EXPECT_EQ(m.blockFrames, 0);
  EXPECT_EQ(m.peak, 0);

  m.cancel();
  EXPECT_EQ(m.state, Meter::Idle);
  m.prepare(48000, seconds(2));
  EXPECT_EQ(m.state, Meter::Idle);
  EXPECT_FALSE(feedMono(m, sine(480000, 0.5, 48000)));
}

TEST(Meter, UnpreparedOrEmptyCallsDoNothing) {
  Meter m;
  m.start(seconds(1));
  std::vector<double> v(48000, 0.5);
  double* p[1] = {v.data()};
  EXPECT_FALSE(m.process(p, 1, 48000));
  EXPECT_EQ(m.blockFrames, 0);
  m.prepare(48000, {});
  m.start(seconds(1));
  EXPECT_FALSE(m.process(p, 1, 0));
  EXPECT_FALSE(m.process(p, 1, -5));
  EXPECT_EQ(m.blockFrames, 0);
  // No channels: frames count as silence.
  EXPECT_FALSE(m.process<double>(nullptr, 0, 960));
  EXPECT_EQ(m.blocksKept, 0);
  EXPECT_EQ(m.blockFrames, 0);
}

}  // namespace
