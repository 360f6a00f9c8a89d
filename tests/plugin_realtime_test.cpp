// The audio thread never allocates, waits for a lock or calls the system
// once the instance is prepared. An audio thread under the guard of
// plugin_rt_guard (allocator and lock counters, seccomp trap on every system
// call) processes blocks in lock-step with a main thread that drives a whole
// capture through the framework's processor with 32- and 64-bit buffers:
// request, completion and hand-off, commit at the idle step, the new
// result reaching the audio path, a parameter change, a revert, a mode
// change, a restore and a cancel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include "plugin_fixture.h"
#include "plugin_rt_guard.h"

namespace {

constexpr int kFrames = 512;
constexpr int kBlocks = 230;

}  // namespace

class PluginRealtime : public ::testing::TestWithParam<bool> {};

TEST_P(PluginRealtime, AudioThreadNeverAllocatesLocksOrCallsTheSystem) {
  const bool float64 = GetParam();
  plugtest::Instance d(kFrames, float64);
  LevelsInLine* p = d.plug;
  p->GetParam(kCaptureLength)->Set(1.0);

  std::atomic<int> go{-1};
  std::atomic<int> done{-1};
  bool guarded = false;
  RtCounts counts;
  std::vector<double> gains(kBlocks);
  vst3host::ParameterChanges changes;  // filled by the main thread between blocks

  std::thread audio([&] {
    guarded = rtGuardEnter();
    rtGuardReset();
    for (int b = 0; b < kBlocks; ++b) {
      while (go.load(std::memory_order_acquire) < b) {
      }
      for (int i = 0; i < kFrames; ++i) {
        const double x = 0.1 * std::sin(2 * plugtest::kPi * 1000.0 * (b * kFrames + i) / 48000.0);
        d.in64[0][i] = d.in64[1][i] = x;
        d.in32[0][i] = d.in32[1][i] = static_cast<float>(x);
      }
      d.process(kFrames, &changes);
      gains[b] = float64 ? d.out64[0][12] / d.in64[0][12] : double(d.out32[0][12]) / double(d.in32[0][12]);
      done.store(b, std::memory_order_release);
    }
    counts = rtGuardCounts();
  });

  int committedAt = -1;
  iplug::IByteChunk saved;
  p->requestCapture();
  for (int b = 0; b < kBlocks; ++b) {
    go.store(b, std::memory_order_release);
    for (int spin = 0; done.load(std::memory_order_acquire) < b; ++spin) {
      if (spin > 4000) std::this_thread::yield();
    }
    changes.clear();
    d.idle();
    if (committedAt < 0 && p->snapshot().hasResult) committedAt = b;
    if (committedAt >= 0) {
      const int since = b - committedAt;
      // Automation: Sustained target to -12 dB (normalised 0.75 of -30..-6).
      if (since == 20) changes.add(kSustainedTarget, 0, 0.75);
      if (since == 40) p->revert();
      if (since == 55) p->revert();
      if (since == 60) p->setMode(vuvir::Mode::Percussive);
      if (since == 70) p->SerializeState(saved);
      if (since == 80) p->UnserializeState(saved, 0);
      if (since == 90) p->requestCapture();
      if (since == 100) p->requestCancel();
    }
  }
  audio.join();

  expectRealtimeClean(counts, guarded);

  // The run went through the whole lifecycle.
  ASSERT_GT(committedAt, 0);
  ASSERT_LT(committedAt + 110, kBlocks);
  const double tol = float64 ? 1e-9 : 1e-5;
  EXPECT_NEAR(gains[committedAt - 1], 1.0, tol);                       // before the commit
  EXPECT_GT(gains[committedAt + 19], 1.5);                             // staged
  EXPECT_NEAR(p->GetParam(kSustainedTarget)->Value(), -12.0, 1e-9);    // automation applied
  EXPECT_GT(gains[committedAt + 39], gains[committedAt + 19] * 1.5);  // target raised by 6 dB
  EXPECT_NEAR(gains[committedAt + 54], 1.0, 5e-3);                     // reverted
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, PluginRealtime, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Float64" : "Float32"; });
