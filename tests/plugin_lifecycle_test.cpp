// The instance's capture lifecycle and audio path, driven through its own
// operations: capture, commit at the idle step, staged gain in the output,
// cancel, lock, revert, the hand-off, the snapshot, which operations tell the
// host that the project changed, and the conversions of a result.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "plugin_fixture.h"

using plugtest::Instance;
using plugtest::recordOf;
using plugtest::restoreResult;
using plugtest::stored;
using vuvir::Mode;

namespace {

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double ratioDb(double ratio) { return 20 * std::log10(ratio); }
double sineRmsDb(double amp) { return 20 * std::log10(amp / std::sqrt(2.0)); }

// A sine of amplitude 0.1 measures -23.01 dB RMS and -20 dBFS peak.
constexpr double kAmp = 0.1;

}  // namespace

TEST(PluginInstance, FreshInstanceIsEmptyAndPassesTrimOnly) {
  Instance p;
  const auto s = p->snapshot();
  EXPECT_EQ(s.mode, 0);
  EXPECT_FALSE(s.hasResult);
  EXPECT_FALSE(s.canRevert);
  EXPECT_FALSE(s.locked);
  EXPECT_EQ(s.capture, 0);
  EXPECT_EQ(p->GetEditorWidth(), 720);
  EXPECT_EQ(p->GetEditorHeight(), 440);
  EXPECT_EQ(recordOf(*p).name[0], 0);
  EXPECT_DOUBLE_EQ(p.constant(0.5), 1.0);
  p->GetParam(kTrim)->Set(-6.0);
  EXPECT_NEAR(p.settle(0.3), dbToGain(-6.0), 1e-6);
}

TEST(PluginInstance, CaptureCommitsAtNextIdleAndStagesTheGain) {
  Instance p(480);  // one 10 ms block of sound per host block
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  EXPECT_EQ(p->snapshot().capture, 1);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
  p.block(kAmp);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 0.01f);  // 1 s of sound is 100 blocks
  for (int b = 1; b < 99; ++b) p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 1);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 0.99f);
  p.block(kAmp);  // the hundredth block completes it
  EXPECT_EQ(p->snapshot().capture, 0);
  // Handed over but not committed until the idle step.
  EXPECT_FALSE(p->snapshot().hasResult);
  EXPECT_DOUBLE_EQ(p.constant(0.25), 1.0);

  p.idle();
  const auto s = p->snapshot();
  ASSERT_TRUE(s.hasResult);
  EXPECT_NEAR(s.rmsDb, sineRmsDb(kAmp), 0.01);
  EXPECT_NEAR(s.peakDb, -20.0, 0.01);
  EXPECT_EQ(s.heard, 2);
  EXPECT_EQ(s.stagedAs, 2);
  EXPECT_NEAR(s.gainDb, -18 - sineRmsDb(kAmp), 0.01);
  EXPECT_FALSE(s.peakHeld);
  EXPECT_TRUE(s.canRevert);
  EXPECT_FALSE(s.inGroup);  // a single capture never belongs to a Capture all

  // The audio path re-stages and ramps; after 0.3 s (15 time constants) it is there.
  EXPECT_NEAR(ratioDb(p.settle(0.3)), s.gainDb, 1e-4);
}

// The Capture length is continuous: 4.6 s of sound is 460 blocks, not 450 or 500.
TEST(PluginInstance, CaptureLengthBetweenDisplayStepsCountsItsOwnBlocks) {
  Instance p(480);
  auto& length = *p->GetParam(kCaptureLength);
  length.SetNormalized(length.ToNormalized(4.6));
  p->requestCapture();
  for (int b = 0; b < 459; ++b) p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 1);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 459.0f / 460.0f);
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 0);
  p.idle();
  EXPECT_TRUE(p->snapshot().hasResult);
}

TEST(PluginInstance, GainRampsWithTheTwentyMillisecondConstantAndSnapsAfterReset) {
  Instance p;
  ASSERT_TRUE(restoreResult(*p, stored(-30, -20)));  // sustained, gain 12 dB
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
    float rms, peak;
    int heard, mode;
    double gain;
  } cases[] = {
      {-80, -70, 2, 0, 36},   // needs 62 dB: clamped
      {10, 30, 2, 0, -31},    // ceiling limit -31
      {20, 45, 2, 0, -36},    // needs -46: clamped
      {-30, -20, 2, 1, 5},    // forced percussive: -25 + 30
      {-30, -20, 1, 2, 12},   // forced sustained: -18 + 30
      {-30, -20, 1, 0, 5},    // auto follows what was heard
  };
  for (const auto& c : cases) {
    Instance p;
    ASSERT_TRUE(restoreResult(*p, stored(c.rms, c.peak, c.heard), c.mode));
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

  ASSERT_TRUE(restoreResult(*p, stored(-30, -6)));
  s = p->snapshot();
  EXPECT_EQ(s.stagedAs, 2);
  EXPECT_DOUBLE_EQ(s.targetDb, -18);
  EXPECT_DOUBLE_EQ(s.gainDb, 5);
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
  EXPECT_GT(p->snapshot().progress, 0.0f);
  p->requestCancel();
  EXPECT_EQ(p->snapshot().capture, 0);
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
  for (int i = 0; i < 200; ++i) p.block(kAmp);
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);

  p->requestCapture();
  p.block(kAmp);
  p->requestCapture();  // the Capture button while capturing
  EXPECT_EQ(p->snapshot().capture, 0);
  for (int i = 0; i < 200; ++i) p.block(kAmp);
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);

  // A cancel and a new capture between two blocks end with the capture running.
  p->requestCancel();
  p->requestCapture();
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 1);
  EXPECT_GT(p->snapshot().progress, 0.0f);
}

TEST(PluginInstance, LockFreezesCaptureModeAndRevertButNotTheParameters) {
  Instance p;
  ASSERT_TRUE(restoreResult(*p, stored(-30, -20), 0, nullptr));
  ASSERT_TRUE(p.captureSine(kAmp));  // a revert point
  p.idle();
  p->setLocked(true);
  EXPECT_TRUE(p->locked());
  EXPECT_TRUE(p.idleTellsHost());
  p->requestCapture();
  EXPECT_EQ(p->snapshot().capture, 0);
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().progress, 0.0f);  // nothing started
  p->setMode(Mode::Percussive);
  EXPECT_EQ(p->snapshot().mode, 0);
  const double rms = p->snapshot().rmsDb;
  p->revert();
  EXPECT_EQ(p->snapshot().rmsDb, rms);
  // Parameters stay live.
  p->GetParam(kSustainedTarget)->Set(-20.0);
  EXPECT_NEAR(ratioDb(p.settle(0.3)), -20.0 - rms, 1e-4);

  // Locking a locked instance tells the host nothing (and the refused
  // operations above told it nothing either).
  EXPECT_FALSE(p.idleTellsHost());
  p->setLocked(true);
  EXPECT_FALSE(p.idleTellsHost());
  // Cancel still works on a locked instance.
  p->requestCancel();
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 0);

  // Locking while listening cancels.
  p->setLocked(false);
  p->requestCapture();
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 1);
  p->setLocked(true);
  EXPECT_EQ(p->snapshot().capture, 0);
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
}

TEST(PluginInstance, AResultFinishingOnALockedInstanceIsDropped) {
  Instance p;
  ASSERT_TRUE(p.captureSine(kAmp));
  p->setLocked(true);  // locked after the capture finished, before the commit
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);
  p->setLocked(false);
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);
  EXPECT_FALSE(recordOf(*p).current.valid);  // nothing left waiting either
}

TEST(PluginInstance, RevertTogglesAndAThirdCaptureReplacesTheRevertPoint) {
  Instance p;
  auto rms = [&] { return p->snapshot().hasResult ? p->snapshot().rmsDb : 0.0; };
  auto capture = [&](double amp) {
    ASSERT_TRUE(p.captureSine(amp));
    p.idle();
  };
  p->revert();  // before any capture: nothing
  EXPECT_FALSE(p->snapshot().canRevert);

  const double first = sineRmsDb(0.1), second = sineRmsDb(0.2), third = sineRmsDb(0.05);
  capture(0.1);
  p->revert();
  EXPECT_FALSE(p->snapshot().hasResult);  // back to no staged gain
  EXPECT_TRUE(p->snapshot().canRevert);
  EXPECT_DOUBLE_EQ(p.settle(0.3), 1.0);
  p->revert();
  EXPECT_NEAR(rms(), first, 0.01);

  capture(0.2);
  p->revert();
  EXPECT_NEAR(rms(), first, 0.01);  // the first is staged
  capture(0.05);                    // third, after the revert
  EXPECT_NEAR(rms(), third, 0.01);
  p->revert();
  EXPECT_NEAR(rms(), first, 0.01);  // the first is the revert point; the second is gone
  EXPECT_GT(std::fabs(rms() - second), 1.0);
  p->revert();
  EXPECT_NEAR(rms(), third, 0.01);
}

// A finished analysis waits for the idle step; one that completes meanwhile
// is dropped, and the meter does not stay stuck on it.
TEST(PluginInstance, ASecondAnalysisIsDroppedWhileTheFirstWaits) {
  Instance p;
  ASSERT_TRUE(p.captureSine(0.1));
  ASSERT_TRUE(p.captureSine(0.2));
  p.block(0.2);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
  p.idle();
  EXPECT_NEAR(p->snapshot().rmsDb, sineRmsDb(0.1), 0.01);  // the first one
  EXPECT_FALSE(recordOf(*p).previous.valid);  // and nothing before it
}

// The audio thread only tries the hand-off lock; while the non-audio side
// holds it (saving the state, committing), the finished analysis waits in the
// meter and is handed over in a later block, never lost.
TEST(PluginInstance, AHandOffThatFindsTheLockBusyIsRetried) {
  Instance p(64);
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    while (!stop.load(std::memory_order_relaxed)) (void)recordOf(*p);
  });
  for (int round = 0; round < 40; ++round) {
    const double amp = 0.05 + 0.005 * round;
    const bool captured = p.captureSine(amp);
    // Handed over in the completing block or, when the lock was busy, in a
    // later one: the meter never stays on a finished analysis.
    // (The saver may be preempted while it holds the lock: give it time.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (p->snapshot().progress != 0.0f && std::chrono::steady_clock::now() < until) p.block(amp);
    const float left = p->snapshot().progress;
    p.idle();
    const double rms = p->snapshot().rmsDb;
    if (!captured || left != 0.0f || std::fabs(rms - sineRmsDb(amp)) > 0.01) {
      stop = true;
      saver.join();
      FAIL() << "round " << round << ": captured " << captured << ", progress left " << left << ", rms " << rms;
    }
  }
  stop = true;
  saver.join();
}

TEST(PluginInstance, SetModeClampsAndTellsTheHostEvenWhenUnchanged) {
  Instance p;
  ASSERT_TRUE(restoreResult(*p, stored(-30, -20, 1)));
  struct Case {
    int in, out, stagedAs;
  } cases[] = {{5, 2, 2}, {-1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}, {2, 2, 2}};
  for (const auto& c : cases) {
    p->setMode(static_cast<Mode>(c.in));
    EXPECT_EQ(p->snapshot().mode, c.out) << c.in;
    EXPECT_EQ(p->snapshot().stagedAs, c.stagedAs) << c.in;
    EXPECT_TRUE(p.idleTellsHost()) << c.in;
  }
}

// Which operations tell the host that the project changed, once each.
TEST(PluginInstance, TheHostHearsOfStateChangesOnly) {
  Instance p;
  struct Case {
    const char* what;
    std::function<void(Instance&)> op;
    bool dirty;
  } cases[] = {
      {"commit", [](Instance& q) { q.captureSine(kAmp); }, true},
      {"revert", [](Instance& q) { q->revert(); }, true},
      {"mode", [](Instance& q) { q->setMode(Mode::Percussive); }, true},
      {"lock", [](Instance& q) { q->setLocked(true); }, true},
      {"lock again", [](Instance& q) { q->setLocked(true); }, false},
      {"unlock", [](Instance& q) { q->setLocked(false); }, true},
      {"rename", [](Instance& q) { q->setUserName("Bass"); }, true},
      {"rename too long", [](Instance& q) { q->setUserName(std::string(40, 'x')); }, false},
      {"parameter", [](Instance& q) { q->GetParam(kTrim)->Set(3.0); }, false},
      {"capture request", [](Instance& q) { q->requestCapture(); }, false},
      {"cancel", [](Instance& q) { q->requestCancel(); }, false},
      {"restore",
       [](Instance& q) {
         iplug::IByteChunk c;
         q->SerializeState(c);
         q->UnserializeState(c, 0);
       },
       false},
  };
  for (const auto& c : cases) {
    c.op(p);
    EXPECT_EQ(p.idleTellsHost(), c.dirty) << c.what;
    EXPECT_FALSE(p.idleTellsHost()) << c.what << ": told twice";
  }
}

// Requests that arrive between two blocks end as the last one asked: a
// lock or a second press after a Capture leaves no capture running.
TEST(PluginInstance, TheLastCaptureRequestBeforeABlockWins) {
  Instance p;
  struct Case {
    const char* what;
    std::function<void(Instance&)> ops;
    int capturing;
  } cases[] = {
      {"capture, cancel", [](Instance& q) { q->requestCapture(); q->requestCancel(); }, 0},
      {"cancel, capture", [](Instance& q) { q->requestCancel(); q->requestCapture(); }, 1},
      {"capture, press again", [](Instance& q) { q->requestCapture(); q->requestCapture(); }, 0},
      {"capture, lock", [](Instance& q) { q->requestCapture(); q->setLocked(true); }, 0},
      {"lock, capture", [](Instance& q) { q->setLocked(true); q->requestCapture(); }, 0},
  };
  for (const auto& c : cases) {
    p->setLocked(false);
    p->requestCancel();
    p.block(kAmp);
    c.ops(p);
    p.block(kAmp);
    p.block(kAmp);
    EXPECT_EQ(p->snapshot().capture, c.capturing) << c.what;
    EXPECT_EQ(p->snapshot().progress > 0.0f, c.capturing == 1) << c.what;
  }
}

TEST(PluginInstance, PreparesAt48kWithoutARateAndEmptyBlocksStillTakeRequests) {
  Instance p(480, true, 0);  // a host that gives no rate
  ASSERT_EQ(p->GetSampleRate(), 0.0);
  // 480 frames are one block of sound at 48 kHz.
  p->GetParam(kCaptureLength)->Set(1.0);
  p->requestCapture();
  p.block(kAmp);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 0.01f);
  p->requestCancel();

  // Blocks of no frames act on requests: here the cancel, then a new capture.
  double* none[2] = {nullptr, nullptr};
  p->ProcessBlock(none, none, 0);
  p->requestCapture();
  p->ProcessBlock(none, none, -5);
  EXPECT_EQ(p->snapshot().capture, 1);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
  p->requestCancel();
  p->ProcessBlock(none, none, 0);
  p.block(kAmp);
  EXPECT_EQ(p->snapshot().capture, 0);
  EXPECT_EQ(p->snapshot().progress, 0.0f);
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
    plugtest::Instance d(64, true);
    ASSERT_TRUE(restoreResult(*d.plug, stored(-30, -6)));  // +5 dB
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

// ---- a result and its conversions ----

// What a commit keeps of an analysis, and what the audio path and the
// snapshot read back from a stored result.
TEST(StoredResult, AnalysisIsStoredOnlyWhenValidAndFinite) {
  vuvir::Analysis good;
  good.valid = true;
  good.rmsDb = -23.5;
  good.peakDb = -9.25;
  good.crestDb = 14.25;
  good.density = 0.4;
  good.spreadDb = 11;
  good.heard = Mode::Percussive;
  levelsinline::StoredResult r;
  ASSERT_TRUE(levelsinline::storedResultOf(good, r));
  EXPECT_EQ(r.valid, 1u);
  EXPECT_EQ(r.heard, 1);
  EXPECT_EQ(r.rmsDb, -23.5f);
  EXPECT_EQ(r.peakDb, -9.25f);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::function<void(vuvir::Analysis&)>> spoil = {
      [](vuvir::Analysis& a) { a.valid = false; },     [&](vuvir::Analysis& a) { a.rmsDb = nan; },
      [&](vuvir::Analysis& a) { a.peakDb = inf; },      [&](vuvir::Analysis& a) { a.crestDb = nan; },
      [&](vuvir::Analysis& a) { a.density = -inf; },    [&](vuvir::Analysis& a) { a.spreadDb = nan; },
      [&](vuvir::Analysis& a) { a.targetDb = nan; },    [&](vuvir::Analysis& a) { a.gainDb = inf; },
  };
  for (size_t i = 0; i < spoil.size(); ++i) {
    vuvir::Analysis a = good;
    spoil[i](a);
    levelsinline::StoredResult untouched = r;
    EXPECT_FALSE(levelsinline::storedResultOf(a, untouched)) << i;
    EXPECT_EQ(std::memcmp(&untouched, &r, sizeof r), 0) << i;
  }
}

TEST(StoredResult, MeasurementCountsOnlyPlausibleLevels) {
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    levelsinline::StoredResult r;
    bool counts;
    int heard;
  } cases[] = {
      {{1, 1, -30, -6, 0.3f, 15}, true, 1},
      {{1, 2, -30, -6, 0.9f, 3}, true, 2},
      {{1, 7, -30, -6, 0.9f, 3}, true, 2},  // anything but 1 was sustained
      {{0, 2, -30, -6, 0.9f, 3}, false, 0},
      {{1, 2, -200, -6, 0.9f, 3}, false, 0},
      {{1, 2, -30, 50, 0.9f, 3}, false, 0},
      {{1, 2, nanf, -6, 0.9f, 3}, false, 0},
      {{1, 2, -199.5f, 49.5f, nanf, nanf}, true, 2},
  };
  for (const auto& c : cases) {
    const vuvir::Analysis a = levelsinline::measurementOf(c.r);
    EXPECT_EQ(a.valid, c.counts) << c.r.rmsDb << " " << c.r.peakDb;
    EXPECT_EQ(static_cast<int>(a.heard), c.heard) << c.r.heard;
    if (a.valid) {
      EXPECT_DOUBLE_EQ(a.crestDb, double(c.r.peakDb) - double(c.r.rmsDb));
      EXPECT_TRUE(std::isfinite(a.density) && std::isfinite(a.spreadDb));
    }
  }
}

// ---- editor size rules ----

TEST(PluginEditorSize, ConstraintAndRequestKeepThePanelAspect) {
  Instance p;
  struct Case {
    int w, h, wantW, wantH;
    bool acceptable;
  } cases[] = {
      {400, 100, 504, 308, false}, {720, 440, 720, 440, true}, {3000, 10, 2304, 1408, false},
      {1000, 611, 1000, 611, true}, {1000, 612, 1000, 611, false}, {504, 308, 504, 308, true},
  };
  for (const auto& c : cases) {
    int w = c.w, h = c.h;
    EXPECT_EQ(p->ConstrainEditorResize(w, h), c.acceptable) << c.w << "x" << c.h;
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
  }
  // A request for the stored size asks the host for nothing.
  EXPECT_FALSE(p->requestEditorResize(720, 1));
  EXPECT_TRUE(p->requestEditorResize(100, 1));
  EXPECT_EQ(p->storedEditorWidth(), 504);
  EXPECT_EQ(p->storedEditorHeight(), 308);
  EXPECT_EQ(p->GetEditorWidth(), 504);
  EXPECT_TRUE(p->requestEditorResize(1000, 0));
  EXPECT_EQ(p->storedEditorHeight(), 611);
}
