// The instance's threads at once: an audio thread processing blocks, the idle
// step committing and flushing, and the editor side pressing buttons,
// renaming, moving parameters and reading snapshots, plus a host thread
// reporting the channel context. Run under ThreadSanitizer it proves that
// every shared member is accessed safely; without it, that nothing is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "iplug/ThreadRules.h"
#include "plugin_fixture.h"

namespace {

constexpr int kFrames = 256;

}  // namespace

TEST(PluginConcurrency, AudioIdleAndEditorAtOnce) {
  plugtest::Instance p(kFrames);
  p->GetParam(kCaptureLength)->Set(1.0);
  p.setup();
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<int> edits{0};

  std::thread audio([&] {
    std::vector<double> in0(kFrames), in1(kFrames), out0(kFrames), out1(kFrames);
    long long n = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      for (int i = 0; i < kFrames; ++i, ++n) in0[i] = in1[i] = 0.2 * std::sin(0.05 * double(n));
      double* ins[2] = {in0.data(), in1.data()};
      double* outs[2] = {out0.data(), out1.data()};
      p->ProcessBlock(ins, outs, kFrames);
      for (int i = 0; i < kFrames; ++i) {
        if (!std::isfinite(out0[i])) ADD_FAILURE() << "non-finite output";
      }
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });

  // The framework runs idle steps and state calls under its UI lock.
  std::thread idle([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      {
        auto ui = p->LockUI();
        p->OnIdle();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });

  std::thread editor([&] {
    int k = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      switch (k++ % 12) {
        case 0: p->requestCapture(); break;
        case 1: p->setMode(static_cast<vuvir::Mode>(k % 3)); break;
        case 2: p->revert(); break;
        case 3: {
          auto ui = p->LockUI();  // as the editor reads it
          (void)p->snapshot();
          break;
        }
        case 4: p->setUserName(k % 2 ? "Bass" : ""); break;
        case 5: p->GetParam(kSustainedTarget)->Set(-18.0 + (k % 5)); break;
        case 6: p->setLocked(k % 24 == 6); break;
        case 7: {
          auto ui = p->LockUI();
          iplug::IByteChunk c;
          p->SerializeState(c);
          if (k % 48 == 7) p->UnserializeState(c, 0);
          break;
        }
        case 8: (void)p->displayName(); break;
        case 9: p->requestCapture(); break;
        case 10: p->flushHostDirty(); break;
        default: p->requestCancel(); break;
      }
      edits.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  // Until every thread has done plenty: each editor action two hundred times,
  // and a capture's length of blocks several times over.
  while (blocks.load() < 1000 || edits.load() < 2400) std::this_thread::yield();
  stop = true;
  audio.join();
  idle.join();
  editor.join();
}

// Captures that complete while the idle side commits: every finished analysis
// is committed, never stuck in the hand-off.
TEST(PluginConcurrency, CapturesCompleteAndCommitWhileIdleRuns) {
  plugtest::Instance p(480);
  p->GetParam(kCaptureLength)->Set(1.0);
  p.setup();
  std::atomic<bool> stop{false};

  std::thread idle([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      {
        auto ui = p->LockUI();
        p->OnIdle();
      }
      std::this_thread::yield();
    }
  });

  for (int round = 0; round < 3; ++round) {
    const double amp = 0.1 + 0.1 * round;
    p->requestCapture();
    // 1 s of sound at 480 frames a block is 100 blocks; the hand-off is
    // retried while the idle side holds its lock.
    ASSERT_TRUE(p.playUntilCaptureEnds(amp, 5)) << round;
    bool committed = false;
    for (int i = 0; i < 5000 && !committed; ++i) {
      {
        auto ui = p->LockUI();
        committed = std::fabs(p->snapshot().peakDb - 20 * std::log10(amp)) < 0.05;
      }
      if (!committed) {
        p.block(amp);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    EXPECT_TRUE(committed) << round;
  }
  stop = true;
  idle.join();
}

// A lock landing while a capture is being started: either the lock comes
// first and nothing starts, or it cancels the capture it finds. A locked
// track never ends up listening (its result would only be thrown away).
// Looking at the lock and starting used to be two steps, with room for the
// lock in between.
TEST(PluginConcurrency, ALockAndACaptureStartedAtOnceNeverLeaveALockedTrackListening) {
  plugtest::Instance p(kFrames);
  constexpr int kRounds = 20000;
  std::atomic<int> go{0}, lockedIn{0};
  std::thread locker([&] {
    for (int r = 1; r <= kRounds; ++r) {
      while (go.load(std::memory_order_acquire) != r) {
      }
      p->setLocked(true);
      lockedIn.store(r, std::memory_order_release);
    }
  });
  int listening = 0;
  for (int r = 1; r <= kRounds; ++r) {
    p->setLocked(false);
    p->requestCancel();
    go.store(r, std::memory_order_release);
    p->requestCapture();  // the Capture button, at the same moment
    while (lockedIn.load(std::memory_order_acquire) != r) {
    }
    p.block(0.25);  // the audio thread carries out what was asked
    auto ui = p->LockUI();
    if (p->locked() && p->snapshot().capture == 1) ++listening;
  }
  locker.join();
  EXPECT_EQ(listening, 0) << "of " << kRounds << " rounds";
}

// In debug and sanitizer builds the members check who calls them: the idle
// step needs the UI lock, and nothing that waits on a lock runs inside an
// audio block. A wrong caller ends the process.
TEST(PluginThreadRules, WrongCallersAreStopped) {
#ifndef LIL_CHECK_THREADS
  GTEST_SKIP() << "thread rules are checked in debug and sanitizer builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  plugtest::Instance p(kFrames);
  EXPECT_DEATH(p->OnIdle(), "OnIdle needs the UI lock");
  {
    const iplug::AudioBlockScope audio;
    EXPECT_DEATH(p->setMode(vuvir::Mode::Sustained), "setMode never runs in an audio block");
  }
  {
    auto ui = p->LockUI();
    EXPECT_DEATH(p.block(0.1), "ProcessBlock runs without the UI lock");
    p->OnIdle();  // as the framework calls it
  }
#endif
}
