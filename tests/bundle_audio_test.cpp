// The built bundle's audio path through vst3host: channel layouts, Trim,
// staging from a restored measurement, the 20 ms smoother, resets, automation,
// non-finite input, and 32-bit against 64-bit processing.
#include <cmath>
#include <atomic>
#include <limits>
#include <thread>

#include "bundle_support.h"

using namespace bundletest;
using namespace vst3;

namespace {

constexpr double kCoef = 0.0010411454;  // 1 - exp(-1 / (0.02 * 48000))

std::vector<double> ramp(int n, double scale) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = scale * std::sin(0.05 * i + 0.3);
  return v;
}

TEST(BundleAudio, ChannelLayouts) {
  struct Case {
    const char* name;
    SpeakerArrangement arrIn, arrOut;
    int nIn, nOut;
  } cases[] = {
      {"mono", SpeakerArr::kMono, SpeakerArr::kMono, 1, 1},
      {"stereo", SpeakerArr::kStereo, SpeakerArr::kStereo, 2, 2},
      {"mono in, stereo out", SpeakerArr::kMono, SpeakerArr::kStereo, 1, 2},
      {"stereo in, mono out", SpeakerArr::kStereo, SpeakerArr::kMono, 2, 1},
      // A host that asks for stereo and then passes mono in, stereo out.
      {"stereo asked, mono in", SpeakerArr::kStereo, SpeakerArr::kStereo, 1, 2},
  };
  const int n = 512;
  const double gain = dbToGain(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.inst->setupProcessing(kRate, n, false), kResultOk);
    l.inst->setBusArrangements(c.arrIn, c.arrOut);
    l.inst->activateMainBuses(true);
    ASSERT_TRUE(l.inst->start());
    auto a = ramp(n, 0.5), b = ramp(n, -0.25);
    std::vector<float> in0(a.begin(), a.end()), in1(b.begin(), b.end());
    std::vector<float> o0(n, 7.f), o1(n, 7.f);
    const float* ip[2] = {in0.data(), in1.data()};
    float* op[2] = {o0.data(), o1.data()};
    vst3host::ParameterChanges ch;
    ch.add(kTrim, 0, norm(kTrim, 6));
    ASSERT_EQ(l.inst->process(ip, c.nIn, op, c.nOut, n, &ch), kResultOk);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(o0[i], in0[i] * gain, 1e-6) << i;
      if (c.nOut == 2) {
        const float src = c.nIn == 2 ? in1[i] : in0[i];
        ASSERT_NEAR(o1[i], src * gain, 1e-6) << i;
      } else {
        ASSERT_EQ(o1[i], 7.f) << "an unconnected output was written";
      }
    }
  }
}

TEST(BundleAudio, TrimAloneWithoutAResult) {
  // Values between the display grid's points apply as they are.
  for (double trim : {0.0, -24.0, 24.0, 3.5, 0.04, 0.26, -7.77}) {
    SCOPED_TRACE(trim);
    harness::Plugin l(bundlePath(), kSetUp);
    ASSERT_TRUE(l.ok());
    vst3host::ParameterChanges ch;
    if (trim != 0) ch.add(kTrim, 0, norm(kTrim, trim));
    auto out = runConstant(*l.inst, 256, 0.25f, &ch);
    for (float v : out) ASSERT_NEAR(v, 0.25 * dbToGain(trim), 1e-7);
    if (trim == 0) {
      for (float v : out) ASSERT_EQ(v, 0.25f) << "Trim 0 must pass the signal unchanged";
    }
    // It stays there.
    out = runConstant(*l.inst, 4800, 0.25f);
    EXPECT_NEAR(out.back(), 0.25 * dbToGain(trim), 1e-7);
  }
}

TEST(BundleAudio, RestoredMeasurementStagesTheGain) {
  struct Case {
    const char* name;
    float rms, peak;
    int32_t heard, mode;
    double trim, wantDb;
  } cases[] = {
      // min(-18 + 30, -1 + 6) = 5: held by the ceiling.
      {"sustained -30/-6", -30, -6, 2, 0, 0, 5},
      {"with Trim", -30, -6, 2, 0, -2.5, 2.5},
      {"percussive heard", -40, -20, 1, 0, 0, 15},
      {"mode Sustained forces its target", -40, -20, 1, 2, 0, 19},
      {"mode Percussive forces its target", -40, -20, 2, 1, 0, 15},
      {"clamped at +36", -90, -80, 2, 0, 0, 36},
      {"clamped at -36", 40, 45, 2, 0, 0, -36},
      {"implausible level stages nothing", -250, -6, 2, 0, 1, 1},
      {"non-finite level stages nothing", std::numeric_limits<float>::quiet_NaN(), -6, 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    Record r = sustainedResult(c.rms, c.peak);
    r.current.heard = c.heard;
    r.mode = c.mode;
    auto params = kDefaults;
    params[0] = c.trim;
    ASSERT_EQ(l.inst->setState(componentState(params, r)), kResultOk);
    l.prepare({kRate, 1024, false, SpeakerArr::kStereo});
    // The first block after set-up applies the full gain at once.
    auto out = runConstant(*l.inst, 1024, 0.01f);
    const double want = 0.01 * dbToGain(c.wantDb);
    EXPECT_NEAR(out.front(), want, want * 1e-6);
    EXPECT_NEAR(out.back(), want, want * 1e-6);
  }
}

TEST(BundleAudio, TargetChangeRestagesAtOnceAndRampsWithTheSmoother) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  // -40 dB RMS, -30 dBFS: min(-18 + 40, -1 + 30) = 22 dB, not held.
  ASSERT_EQ(l.inst->setState(componentState(kDefaults, sustainedResult(-40, -30))), kResultOk);
  l.prepare({kRate, 2048, false, SpeakerArr::kStereo});
  const float x = 0.001f;
  auto out = runConstant(*l.inst, 512, x);
  EXPECT_NEAR(out.back(), x * dbToGain(22), 1e-9);

  // Sustained target up 3 dB: the next block aims at 25 dB and the applied
  // gain moves there with a 20 ms time constant, one step per frame before
  // the frame is scaled.
  vst3host::ParameterChanges ch;
  ch.add(kSustained, 0, norm(kSustained, -15));
  out = runConstant(*l.inst, 2048, x, &ch);
  const double from = dbToGain(22), to = dbToGain(25);
  double g = from;
  for (int i = 0; i < 2048; ++i) {
    g += (to - g) * kCoef;
    ASSERT_NEAR(out[i] / x, g, 2e-5 * to) << "frame " << i;
  }
  // After 20 ms (960 frames) about 1/e of the step is left.
  EXPECT_NEAR((to - out[959] / x) / (to - from), std::exp(-1.0), 2e-3);
}

TEST(BundleAudio, FirstBlockAfterAResetSnaps) {
  harness::Plugin l(bundlePath());
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l.inst->setState(componentState(kDefaults, sustainedResult(-40, -30))), kResultOk);
  l.prepare({kRate, 1024, false, SpeakerArr::kStereo});
  const float x = 0.001f;
  runConstant(*l.inst, 1024, x);
  // Switched off and on again; the first block brings a new target.
  l.inst->stop();
  ASSERT_TRUE(l.inst->start());
  vst3host::ParameterChanges ch;
  ch.add(kSustained, 0, norm(kSustained, -12));  // 28 dB
  auto out = runConstant(*l.inst, 256, x, &ch);
  EXPECT_NEAR(out.front(), x * dbToGain(28), 1e-6 * x * dbToGain(28));
  // A new set-up (another block size) resets as well.
  l.inst->stop();
  ASSERT_EQ(l.inst->setupProcessing(kRate, 512, false), kResultOk);
  ASSERT_TRUE(l.inst->start());
  vst3host::ParameterChanges ch2;
  ch2.add(kSustained, 0, norm(kSustained, -20));  // 20 dB
  out = runConstant(*l.inst, 256, x, &ch2);
  EXPECT_NEAR(out.front(), x * dbToGain(20), 1e-6 * x * dbToGain(20));
}

// A host's absurd sample rate is taken as 48 kHz by the gain smoother too
// (20 ms is 960 frames), as it is by the capture meter.
TEST(BundleAudio, AnAbsurdSampleRateSmoothsAsAt48k) {
  for (double rate : {3e11, 1e300, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(rate);
    harness::Plugin l(bundlePath());
    ASSERT_TRUE(l.ok());
    ASSERT_EQ(l.inst->setupProcessing(rate, 1024, false), kResultOk);
    l.inst->setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo);
    l.inst->activateMainBuses(true);
    ASSERT_TRUE(l.inst->start());
    const float x = 0.1f;
    runConstant(*l.inst, 1024, x);
    vst3host::ParameterChanges ch;
    ch.add(kTrim, 0, norm(kTrim, 6));
    auto out = runConstant(*l.inst, 1024, x, &ch);
    // After 20 ms about 1/e of the step is left.
    EXPECT_NEAR((dbToGain(6) - out[959] / x) / (dbToGain(6) - 1), std::exp(-1.0), 2e-3);
  }
}

TEST(BundleAudio, AutomationThroughParameterChanges) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  const float x = 0.1f;
  runConstant(*l.inst, 256, x);
  // Several points in one queue: the last one counts, from this block on.
  vst3host::ParameterChanges ch;
  ch.add(kTrim, 0, norm(kTrim, 12));
  ch.add(kTrim, 100, norm(kTrim, 3));
  ch.add(kTrim, 200, norm(kTrim, -6));
  auto out = runConstant(*l.inst, 1024, x, &ch);
  EXPECT_LT(out[0], x) << "the gain moves down from the first frame";
  EXPECT_GT(out[0], x * dbToGain(-6));
  for (int i = 0; i < 20; ++i) out = runConstant(*l.inst, 1024, x);
  EXPECT_NEAR(out.back(), x * dbToGain(-6), 1e-7);
  // The value reached the saved state too.
  EXPECT_EQ(readLE<double>(l.state(), 8), -6.0);

  // A NaN point is ignored; an out-of-range one is clamped to the range.
  vst3host::ParameterChanges bad;
  bad.add(kTrim, 0, std::numeric_limits<double>::quiet_NaN());
  for (int i = 0; i < 20; ++i) out = runConstant(*l.inst, 1024, x, i == 0 ? &bad : nullptr);
  EXPECT_NEAR(out.back(), x * dbToGain(-6), 1e-7);
  vst3host::ParameterChanges high;
  high.add(kTrim, 0, 1.5);
  for (int i = 0; i < 60; ++i) out = runConstant(*l.inst, 1024, x, i == 0 ? &high : nullptr);
  EXPECT_NEAR(out.back(), x * dbToGain(24), 1e-6);
}

TEST(BundleAudio, NonFiniteAndDenormalInputDoNotPoisonTheInstance) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l.inst->setState(componentState(kDefaults, sustainedResult(-30, -6))), kResultOk);
  const int n = 256;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> in(n, 0.1f);
  in[3] = nan;
  in[10] = inf;
  in[11] = -inf;
  for (int i = 20; i < 40; ++i) in[i] = 1e-41f;  // denormal
  std::vector<float> o0(n), o1(n);
  const float* ip[2] = {in.data(), in.data()};
  float* op[2] = {o0.data(), o1.data()};
  for (int block = 0; block < 4; ++block) ASSERT_EQ(l.inst->process(ip, 2, op, 2, n), kResultOk);
  for (int i = 0; i < n; ++i) {
    if (i == 3 || i == 10 || i == 11) continue;  // the bad samples themselves pass through scaled
    ASSERT_TRUE(std::isfinite(o0[i])) << i;
    if (i >= 20 && i < 40) {
      ASSERT_LT(std::fabs(o0[i]), 1e-30f) << i;
    }
  }
  // Clean input afterwards: finite and at the staged gain.
  auto out = runConstant(*l.inst, n, 0.1f);
  for (float v : out) ASSERT_NEAR(v, 0.1 * dbToGain(5), 1e-6);
}

// A host may describe a bus with null sample buffers (an inactive bus keeps
// its channel count) or with none at all: no crash, no write through a null
// pointer, silence in for a missing input.
TEST(BundleAudio, BusesDescribedWithNullBuffers) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  ASSERT_EQ(l.inst->setState(componentState(kDefaults, sustainedResult(-30, -6))), kResultOk);
  const int n = 256;
  std::vector<float> in(n, 0.1f), o0(n, 7.f), o1(n, 7.f);
  const float* nullIn[2] = {nullptr, nullptr};
  float* op[2] = {o0.data(), o1.data()};
  ASSERT_EQ(l.inst->process(nullIn, 2, op, 2, n), kResultOk);
  for (int i = 0; i < n; ++i) ASSERT_EQ(o0[i], 0.f) << "an input without buffers is heard as silence";
  const float* ip[2] = {in.data(), in.data()};
  float* nullOut[2] = {nullptr, nullptr};
  ASSERT_EQ(l.inst->process(ip, 2, nullOut, 2, n), kResultOk);
  ASSERT_EQ(l.inst->process(nullIn, 2, nullOut, 2, n), kResultOk);
  ASSERT_EQ(l.inst->process(ip, 0, op, 0, n), kResultOk);
  // One channel with a buffer, the other without.
  float* halfOut[2] = {o0.data(), nullptr};
  ASSERT_EQ(l.inst->process(ip, 2, halfOut, 2, n), kResultOk);
  // Audio flows again once the buffers are back.
  auto out = runConstant(*l.inst, n, 0.1f);
  EXPECT_TRUE(std::isfinite(out.back()));
  EXPECT_GT(out.back(), 0.f);
}

TEST(BundleAudio, Float32AndFloat64GiveTheSameGain) {
  harness::Plugin l32(bundlePath()), l64(bundlePath());
  ASSERT_TRUE(l32.ok() && l64.ok());
  auto st = componentState(kDefaults, sustainedResult(-40, -30));
  ASSERT_EQ(l32.inst->setState(st), kResultOk);
  ASSERT_EQ(l64.inst->setState(st), kResultOk);
  l32.prepare({kRate, 512, false, SpeakerArr::kStereo});
  l64.prepare({kRate, 512, true, SpeakerArr::kStereo});
  const int n = 512;
  auto a = ramp(n, 0.01), b = ramp(n, 0.02);
  std::vector<float> fa(a.begin(), a.end()), fb(b.begin(), b.end()), f0(n), f1(n);
  std::vector<double> d0(n), d1(n), da(fa.begin(), fa.end()), db(fb.begin(), fb.end());
  const float* fi[2] = {fa.data(), fb.data()};
  float* fo[2] = {f0.data(), f1.data()};
  const double* di[2] = {da.data(), db.data()};
  double* dout[2] = {d0.data(), d1.data()};
  for (int block = 0; block < 6; ++block) {
    vst3host::ParameterChanges c32, c64;
    if (block == 2) {  // a ramp in the middle
      c32.add(kTrim, 0, norm(kTrim, -7));
      c64.add(kTrim, 0, norm(kTrim, -7));
    }
    ASSERT_EQ(l32.inst->process(fi, 2, fo, 2, n, &c32), kResultOk);
    ASSERT_EQ(l64.inst->process(di, 2, dout, 2, n, &c64), kResultOk);
    for (int i = 0; i < n; ++i) {
      ASSERT_NEAR(f0[i], d0[i], 1e-6 * std::fabs(d0[i]) + 1e-12) << block << ":" << i;
      ASSERT_NEAR(f1[i], d1[i], 1e-6 * std::fabs(d1[i]) + 1e-12) << block << ":" << i;
    }
  }
  // 64-bit input is not rounded through float on the way.
  const double fine = 0.1 + 1e-12;
  std::vector<double> in(n, fine), o(n), o2(n);
  const double* ip[2] = {in.data(), in.data()};
  double* op[2] = {o.data(), o2.data()};
  harness::Plugin plain(bundlePath(), harness::Processing{kRate, 512, true});
  ASSERT_TRUE(plain.ok());
  ASSERT_EQ(plain.inst->process(ip, 2, op, 2, n), kResultOk);
  EXPECT_EQ(o[0], fine);
}

}  // namespace

namespace {

// Ardour's pattern: the main thread saves and restores state while the audio
// thread processes and, now and then, switches processing off, changes the
// buses and switches it on again from the audio thread itself.
TEST(BundleAudio, StateCallsWhileTheAudioThreadProcessesAndReconfigures) {
  harness::Plugin l(bundlePath(), kSetUp);
  ASSERT_TRUE(l.ok());
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0}, blocks{0};
  std::thread audio([&] {
    const int n = 128;
    std::vector<float> in(n, 0.25f), o0(n), o1(n);
    const float* ip[2] = {in.data(), in.data()};
    float* op[2] = {o0.data(), o1.data()};
    for (int k = 0; !stop.load(); ++k) {
      int ch = 2;
      if (k % 50 == 49) {
        l.inst->stop();
        const bool mono = (k / 50) % 2 == 0;
        ch = mono ? 1 : 2;
        l.inst->setBusArrangements(mono ? SpeakerArr::kMono : SpeakerArr::kStereo,
                                   mono ? SpeakerArr::kMono : SpeakerArr::kStereo);
        if (!l.inst->start()) bad.fetch_add(1);
      }
      if (l.inst->process(ip, ch, op, ch, n) != kResultOk) bad.fetch_add(1);
      for (int i = 0; i < n; ++i)
        if (!std::isfinite(o0[i])) bad.fetch_add(1);
      blocks.fetch_add(1);
    }
  });
  Record r = sustainedResult(-30, -6);
  const auto a = componentState({1, -18, -25, -1, 4}, r), b = componentState({-2, -12, -20, -3, 2}, Record{});
  for (int i = 0; i < 300 || blocks.load() < 2000; ++i) {
    ASSERT_EQ(l.inst->setState(i % 2 ? a : b), kResultOk);
    std::vector<unsigned char> s;
    ASSERT_TRUE(l.inst->getState(s));
    ASSERT_EQ(s.size(), 172u);
    ASSERT_EQ(readLE<uint32_t>(s, 0), kMarker);
    ASSERT_EQ(readLE<uint32_t>(s, 48), kMarker);
    if (i > 100000) break;
  }
  stop = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  ASSERT_EQ(l.inst->setState(a), kResultOk);
  EXPECT_EQ(l.state(), a);
}

}  // namespace
