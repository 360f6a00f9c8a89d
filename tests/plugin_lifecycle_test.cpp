// The instance's capture lifecycle and audio path, driven directly: capture,
// commit at the idle step, staged gain in the output, cancel, lock, revert,
// the hand-off, the snapshot and which operations mark the host dirty.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <xmmintrin.h>
#include <thread>

#include "plugin_fixture.h"
#include "plugin_vst3_driver.h"

using plugtest::commitResult;
using plugtest::handOver;
using plugtest::Instance;
using vuvir::Mode;

namespace {

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double ratioDb(double ratio) { return 20 * std::log10(ratio); }

// A sine of amplitude 0.1 measures -23.01 dB RMS and -20 dBFS peak.
constexpr double kAmp = 0.1;
const double kSineRms = 20 * std::log10(kAmp / std::sqrt(2.0));

}  // namespace

TEST(PluginInstance, FreshInstanceIsEmptyAndPassesTrimOnly) {
  Instance p;
  const auto s = p->snapshot();
  EXPECT_EQ(s.mode, 0);
  EXPECT_FALSE(s.hasResult);
  EXPECT_FALSE(s.canRevert);
  EXPECT_FALSE(s.locked);
  EXPECT_EQ(s.capture, 0);
  EXPECT_EQ(p->editorWidth.load(), 720);
  EXPECT_EQ(p->editorHeight.load(), 440);
  EXPECT_EQ(p->resultBox.sequence(), 2u);
  EXPECT_DOUBLE_EQ(p.constant(0.5), 1.0);
  p->GetParam(kTrim)->Set(-6.0);
  EXPECT_NEAR(p.settle(0.3), dbToGain(-6.0), 1e-6);
}

TEST(PluginInstance, CaptureCommitsAtNextIdleAndStagesTheGain) {
  Instance p;
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  EXPECT_EQ(p->capturing.load(), 1);
  EXPECT_EQ(p->progress.load(), 0.0f);
  p.block(kAmp);
  EXPECT_EQ(p->meter.blocksNeeded, 100);
  ASSERT_TRUE(p.playUntilPending(kAmp));
  // Handed over but not committed until the idle step.
  EXPECT_EQ(p->capturing.load(), 0);
  EXPECT_FALSE(p->snapshot().hasResult);
  EXPECT_DOUBLE_EQ(p.constant(0.25), 1.0);

  p->OnIdle();
  const auto s = p->snapshot();
  ASSERT_TRUE(s.hasResult);
  EXPECT_NEAR(s.rmsDb, kSineRms, 0.01);
  EXPECT_NEAR(s.peakDb, -20.0, 0.01);
  EXPECT_EQ(s.heard, 2);
  EXPECT_EQ(s.stagedAs, 2);
  EXPECT_NEAR(s.gainDb, -18 - kSineRms, 0.01);
  EXPECT_FALSE(s.peakHeld);
  EXPECT_TRUE(s.canRevert);
  EXPECT_FALSE(s.inGroup);  // a single capture never belongs to a Capture all

  // The audio path re-stages and ramps; after 0.3 s (15 time constants) it is there.
  EXPECT_NEAR(ratioDb(p.settle(0.3)), s.gainDb, 1e-4);
}

TEST(PluginInstance, GainRampsWithTheTwentyMillisecondConstantAndSnapsAfterReset) {
  Instance p;
  commitResult(*p, -30, -20);  // sustained, gain 12 dB
  p.settle(0.3);
  EXPECT_NEAR(ratioDb(p.constant(0.25)), 12.0, 1e-6);
  // Three dB more target: the gain moves toward +15 dB with a 20 ms time constant.
  p->GetParam(kSustainedTarget)->Set(-15.0);
  const double from = dbToGain(12), to = dbToGain(15);
  const double g = p.constant(0.25, 480);  // 10 ms = half a time constant
  const double expected = to + (from - to) * std::exp(-480.0 / 960.0);
  EXPECT_NEAR(g, expected, 1e-4);
  // After a reset the first frame already has the full gain.
  p->GetParam(kSustainedTarget)->Set(-18.0);
  p.setup();
  EXPECT_NEAR(ratioDb(p.constant(0.25, 1)), 12.0, 1e-9);
}

TEST(PluginInstance, StagedGainIsClampedAndFollowsTheMode) {
  struct Case {
    double rms, peak;
    Mode heard;
    int mode;
    double gain;
  } cases[] = {
      {-80, -70, Mode::Sustained, 0, 36},    // needs 62 dB: clamped
      {10, 30, Mode::Sustained, 0, -31},     // ceiling limit -31
      {20, 45, Mode::Sustained, 0, -36},     // needs -46: clamped
      {-30, -20, Mode::Sustained, 1, 5},     // forced percussive: -25 + 30
      {-30, -20, Mode::Percussive, 2, 12},   // forced sustained: -18 + 30
      {-30, -20, Mode::Percussive, 0, 5},    // auto follows what was heard
  };
  for (const auto& c : cases) {
    Instance p;
    p->setMode(static_cast<Mode>(c.mode));
    commitResult(*p, c.rms, c.peak, c.heard);
    EXPECT_NEAR(p->snapshot().gainDb, c.gain, 1e-9) << c.rms << " " << c.mode;
    EXPECT_NEAR(ratioDb(p.settle(0.5)), c.gain, 1e-4) << c.rms << " " << c.mode;
  }
}

TEST(PluginInstance, SnapshotOfASustainedResultHeldByTheCeiling) {
  Instance p;
  auto s = p->snapshot();
  EXPECT_EQ(s.heard, 0);
  EXPECT_EQ(s.stagedAs, 0);
  EXPECT_EQ(s.targetDb, 0);
  EXPECT_EQ(s.gainDb, 0);
  EXPECT_FALSE(s.peakHeld);

  commitResult(*p, -30, -6);
  s = p->snapshot();
  EXPECT_EQ(s.stagedAs, 2);
  EXPECT_DOUBLE_EQ(s.targetDb, -18);
  EXPECT_DOUBLE_EQ(s.gainDb, 5);
  EXPECT_DOUBLE_EQ(s.crestDb, 24);
  EXPECT_TRUE(s.peakHeld);
  EXPECT_NEAR(ratioDb(p.settle(0.3)), 5.0, 1e-6);

  p->GetParam(kTrim)->Set(2.0);
  s = p->snapshot();
  EXPECT_DOUBLE_EQ(s.trimDb, 2.0);
  EXPECT_NEAR(ratioDb(p.settle(0.3)), 7.0, 1e-6);
}

TEST(PluginInstance, CancelStopsACaptureAndCaptureWhileCapturingCancels) {
  Instance p;
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  for (int i = 0; i < 20; ++i) p.block(kAmp);
  EXPECT_GT(p->progress.load(), 0.0f);
  p->requestCancel();
  EXPECT_EQ(p->capturing.load(), 0);
  EXPECT_FALSE(p.playUntilPending(kAmp, 2));
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
  EXPECT_EQ(p->progress.load(), 0.0f);

  p->requestCapture();
  p.block(kAmp);
  p->requestCapture();  // the Capture button while capturing
  EXPECT_EQ(p->capturing.load(), 0);
  EXPECT_FALSE(p.playUntilPending(kAmp, 2));

  // A cancel and a new capture between two blocks end with the capture running.
  p->requestCancel();
  p->startCapture(0);
  p.block(kAmp);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Capturing);
  EXPECT_EQ(p->capturing.load(), 1);
}

TEST(PluginInstance, LockFreezesCaptureModeAndRevertButNotTheParameters) {
  Instance p;
  commitResult(*p, -30, -20);
  p->setLocked(true);
  EXPECT_TRUE(p->locked());
  const int32_t req = p->captureReq.load();
  p->requestCapture();
  EXPECT_EQ(p->captureReq.load(), req);
  EXPECT_EQ(p->capturing.load(), 0);
  p->setMode(Mode::Percussive);
  EXPECT_EQ(p->snapshot().mode, 0);
  p->revert();
  EXPECT_TRUE(p->snapshot().hasResult);
  // Parameters stay live.
  p->GetParam(kSustainedTarget)->Set(-20.0);
  EXPECT_NEAR(ratioDb(p.settle(0.3)), 10.0, 1e-6);
  // Locking a locked instance neither cancels nor marks the host dirty.
  p->hostDirty.store(false);
  const int32_t cancels = p->cancelReq.load();
  p->setLocked(true);
  EXPECT_EQ(p->cancelReq.load(), cancels);
  EXPECT_FALSE(p->hostDirty.load());
  // Cancel still works on a locked instance.
  p->requestCancel();
  EXPECT_EQ(p->cancelReq.load(), cancels + 1);

  p->setLocked(false);
  p->requestCapture();
  p.block(kAmp);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Capturing);
  p->setLocked(true);  // locking while listening cancels
  EXPECT_EQ(p->capturing.load(), 0);
  p.block(kAmp);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
}

TEST(PluginInstance, AResultFinishingOnALockedInstanceIsDropped) {
  Instance p;
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  ASSERT_TRUE(p.playUntilPending(kAmp));
  p->setLocked(true);  // locked after the capture finished, before the commit
  p->OnIdle();
  EXPECT_FALSE(p->pendingReady.load());
  EXPECT_FALSE(p->snapshot().hasResult);
  p->setLocked(false);
  p->OnIdle();
  EXPECT_FALSE(p->snapshot().hasResult);
}

TEST(PluginInstance, InvalidOrNonFiniteAnalysesAreNotCommitted) {
  Instance p;
  commitResult(*p, -30, -20);
  const auto before = p->snapshot();
  handOver(*p, NAN, -20, Mode::Sustained);
  p->OnIdle();
  {
    std::lock_guard<std::mutex> lock(p->pendingMutex);
    p->pending = vuvir::Analysis{};
    p->pendingReady.store(true);
  }
  p->OnIdle();
  const auto after = p->snapshot();
  EXPECT_EQ(after.rmsDb, before.rmsDb);
  EXPECT_FALSE(p->pendingReady.load());
}

TEST(PluginInstance, RevertTogglesAndAThirdCaptureReplacesTheRevertPoint) {
  Instance p;
  auto rms = [&] { return p->snapshot().hasResult ? p->snapshot().rmsDb : 0.0; };
  p->revert();  // before any capture: nothing
  EXPECT_FALSE(p->snapshot().canRevert);

  commitResult(*p, -30, -20);  // first
  p->revert();
  EXPECT_FALSE(p->snapshot().hasResult);  // back to no staged gain
  EXPECT_TRUE(p->snapshot().canRevert);
  EXPECT_DOUBLE_EQ(p.settle(0.3), 1.0);
  p->revert();
  EXPECT_EQ(rms(), -30);

  commitResult(*p, -24, -20);  // second
  p->revert();
  EXPECT_EQ(rms(), -30);  // the first is staged
  commitResult(*p, -12, -6);  // third, after the revert
  EXPECT_EQ(rms(), -12);
  p->revert();
  EXPECT_EQ(rms(), -30);  // the first is the revert point; the second is gone
  p->revert();
  EXPECT_EQ(rms(), -12);
}

TEST(PluginInstance, FailedHandOffIsRetriedWhileTheMeterIsFinished) {
  Instance p;
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  {
    // The idle side holds the hand-off mutex while the capture completes.
    std::unique_lock<std::mutex> busy(p->pendingMutex);
    EXPECT_FALSE(p.playUntilPending(kAmp, 3));
    EXPECT_EQ(p->meter.state, vuvir::Meter::Finished);
    EXPECT_EQ(p->progress.load(), 1.0f);
    EXPECT_EQ(p->capturing.load(), 0);
  }
  p.block(kAmp);
  EXPECT_TRUE(p->pendingReady.load());
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
  p->OnIdle();
  EXPECT_TRUE(p->snapshot().hasResult);
}

TEST(PluginInstance, ASecondAnalysisIsDroppedWhileTheFirstWaits) {
  Instance p;
  handOver(*p, -30, -20, Mode::Sustained);
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  p.block(kAmp);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Capturing);
  for (int i = 0; i < 150 && p->meter.state != vuvir::Meter::Idle; ++i) p.block(kAmp);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
  p->OnIdle();
  EXPECT_EQ(p->snapshot().rmsDb, -30);  // the first one, not the sine
}

TEST(PluginInstance, SetModeClampsAndMarksDirtyEvenWhenUnchanged) {
  Instance p;
  struct Case {
    int in, out;
  } cases[] = {{5, 2}, {-1, 0}, {1, 1}, {0, 0}};
  for (const auto& c : cases) {
    p->hostDirty.store(false);
    p->setMode(static_cast<Mode>(c.in));
    EXPECT_EQ(p->snapshot().mode, c.out) << c.in;
    EXPECT_EQ(p->audioMode.load(), c.out) << c.in;
    EXPECT_TRUE(p->hostDirty.load());
  }
}

// Which operations tell the host that the project changed.
TEST(PluginInstance, HostDirtyFollowsStateChangesOnly) {
  Instance p;
  struct Case {
    const char* what;
    std::function<void(LevelsInLine&)> op;
    bool dirty;
  } cases[] = {
      {"commit", [](LevelsInLine& q) { commitResult(q, -30, -20); }, true},
      {"revert", [](LevelsInLine& q) { q.revert(); }, true},
      {"mode", [](LevelsInLine& q) { q.setMode(Mode::Percussive); }, true},
      {"lock", [](LevelsInLine& q) { q.setLocked(true); }, true},
      {"lock again", [](LevelsInLine& q) { q.setLocked(true); }, false},
      {"unlock", [](LevelsInLine& q) { q.setLocked(false); }, true},
      {"rename", [](LevelsInLine& q) { q.setUserName("Bass"); }, true},
      {"rename too long", [](LevelsInLine& q) { q.setUserName(std::string(40, 'x')); }, false},
      {"parameter", [](LevelsInLine& q) { q.GetParam(kTrim)->Set(3.0); }, false},
      {"capture request", [](LevelsInLine& q) { q.requestCapture(); }, false},
      {"cancel", [](LevelsInLine& q) { q.requestCancel(); }, false},
      {"restore",
       [](LevelsInLine& q) {
         iplug::IByteChunk c;
         q.SerializeState(c);
         q.UnserializeState(c, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    p->hostDirty.store(false);
    c.op(*p);
    EXPECT_EQ(p->hostDirty.load(), c.dirty) << c.what;
    p->OnIdle();  // takes the flag
    EXPECT_FALSE(p->hostDirty.load()) << c.what;
  }
}

TEST(PluginInstance, PreparesAt48kWithoutARateAndEmptyBlocksStillTakeRequests) {
  Instance p;
  p.setup();
  EXPECT_EQ(p->meter.blockLen, 480);
  EXPECT_DOUBLE_EQ(p->smoothCoef, 1.0 - std::exp(-1.0 / 960.0));
  p->requestCapture();
  double* none[2] = {nullptr, nullptr};
  p->ProcessBlock(none, none, 0);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Capturing);
  EXPECT_EQ(p->meter.blocksKept, 0);
  EXPECT_EQ(p->capturing.load(), 1);
  p->requestCancel();
  p->ProcessBlock(none, none, -5);
  EXPECT_EQ(p->meter.state, vuvir::Meter::Idle);
}

TEST(PluginInstance, DenormalsAreFlushedInsideTheBlockAndTheModeRestoredAfter) {
  Instance p;
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~0x8040u);  // FZ and DAZ off, as a host might leave them
  const double tiny = 1e-310;  // a denormal
  const double g = p.constant(tiny);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x8040u & ~0x3Fu);  // control bits; flags are sticky
  _mm_setcsr(before);
  EXPECT_EQ(g, 0.0);  // read as zero inside the block
}

// Which channels are read, measured and written follows the host's buffers.
TEST(PluginInstance, MonoStereoAndMonoToStereoChannels) {
  struct Case {
    int ins, outs;
  } cases[] = {{1, 1}, {2, 2}, {1, 2}};
  for (const auto& c : cases) {
    plugtest::Vst3Driver d(64, true);
    commitResult(*d.plug, -30, -6);  // +5 dB
    d.inChannels = c.ins;
    d.outChannels = c.outs;
    for (int i = 0; i < 64; ++i) {
      d.in64[0][i] = 0.25;
      d.in64[1][i] = -0.5;
      d.out64[1][i] = 7.0;  // shows whether output 1 was written
    }
    for (int b = 0; b < 400; ++b) d.process(64);
    const double g = dbToGain(5);
    EXPECT_NEAR(d.out64[0][63], 0.25 * g, 1e-6) << c.ins << c.outs;
    if (c.outs == 2) {
      EXPECT_NEAR(d.out64[1][63], (c.ins == 2 ? -0.5 : 0.25) * g, 1e-6) << c.ins << c.outs;
    } else {
      EXPECT_EQ(d.out64[1][63], 7.0) << c.ins << c.outs;
    }
  }
}
