// The CLAP process path never allocates, waits for a lock or calls the
// system either: the built LevelsInLine.clap, loaded as a host loads it,
// processes blocks on an audio thread under the guard of plugin_rt_guard
// (allocator and lock counters, seccomp trap on every system call) in
// lock-step with a main thread that plays the host's part: parameter values
// as events and a rolling transport, the idle step on the host's timer, a
// Capture all from the registry through to the staged gain, a state saved
// and loaded while active, a second capture cancelled. 32- and 64-bit.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>

#include "clap_test_host.h"
#include "plugin_rt_guard.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/segment_view.h"

namespace {

using claptest::factory;

constexpr int kRate = 48000;
constexpr int kFrames = 512;
constexpr int kBlocks = 260;
constexpr clap::Id kTrim = 0, kCaptureLength = 4;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

class ClapRealtime : public ::testing::TestWithParam<bool> {};

TEST_P(ClapRealtime, ProcessNeverAllocatesLocksOrCallsTheSystem) {
  const bool is64 = GetParam();
  ASSERT_TRUE(factory());
  claptest::Host host;
  claptest::Plugin p(factory(), host.get());
  ASSERT_TRUE(p && p.get()->init(p.get()));
  p.buffers(kFrames, 2, is64);
  ASSERT_TRUE(p.get()->activate(p.get(), kRate, 1, kFrames));
  const auto* timers = p.ext<clap::PluginTimerSupport>(clap::kExtTimerSupport);
  ASSERT_TRUE(timers);
  auto idle = [&] {
    for (const auto& [id, period] : host.timers()) timers->onTimer(p.get(), id);
  };
  idle();  // the instance joins the registry

  vuvir::shm::SegmentView view(claptest::ownSegment().c_str());
  ASSERT_EQ(view.attach(true), vuvir::shm::ViewStatus::Ok);

  // Filled by the main thread between blocks; the audio thread only reads.
  claptest::InEvents events;
  claptest::OutEvents out;
  clap::EventTransport transport{};
  transport.header = {sizeof transport, 0, clap::kCoreEventSpace, clap::kEventTransport, 0};
  events.value(kCaptureLength, 1.0);

  std::atomic<int> go{-1};
  std::atomic<int> done{-1};
  bool guarded = false;
  RtCounts counts;
  std::vector<double> gains(kBlocks);

  std::thread audio([&] {
    guarded = rtGuardEnter();
    rtGuardReset();
    p.get()->startProcessing(p.get());
    for (int b = 0; b < kBlocks; ++b) {
      while (go.load(std::memory_order_acquire) < b) {
      }
      for (int i = 0; i < kFrames; ++i) {
        const double x = 0.1 * std::sin(2 * kPi * 1000.0 * (b * kFrames + i) / kRate);
        p.in64[0][i] = p.in64[1][i] = x;
        p.in32[0][i] = p.in32[1][i] = static_cast<float>(x);
      }
      p.process(kFrames, &events, &out, &transport);
      gains[b] = is64 ? p.out64[0][12] / p.in64[0][12] : double(p.out32[0][12]) / double(p.in32[0][12]);
      done.store(b, std::memory_order_release);
    }
    counts = rtGuardCounts();
  });

  int stagedAt = -1;
  double gainBeforeTrim = 0;
  std::vector<char> saved;
  // No ASSERT in this loop: the audio thread waits for every block.
  for (int b = 0; b < kBlocks; ++b) {
    go.store(b, std::memory_order_release);
    for (int spin = 0; done.load(std::memory_order_acquire) < b; ++spin) {
      if (spin > 4000) std::this_thread::yield();
    }
    events.clear();
    out.clear();
    if (b == 3) transport.flags = clap::kTransportIsPlaying;
    if (b == 4) {
      EXPECT_TRUE(vuvir::shm::captureAll(view.seg, static_cast<long long>(std::time(nullptr))));
    }
    idle();
    if (stagedAt < 0 && b > 4 && gains[b] > 1.5) stagedAt = b;
    if (stagedAt < 0) continue;
    const int since = b - stagedAt;
    if (since == 20) {
      gainBeforeTrim = gains[b];
      events.value(kTrim, 6.0);
    }
    if (since == 40) {
      EXPECT_TRUE(claptest::saveState(p, saved));
    }
    if (since == 50) {
      EXPECT_TRUE(claptest::loadState(p, saved));
    }
    if (since == 60) vuvir::shm::captureAll(view.seg, static_cast<long long>(std::time(nullptr)));
    if (since == 70) vuvir::shm::cancelAll(view.seg);
  }
  audio.join();

  expectRealtimeClean(counts, guarded);

  // The run went through the whole lifecycle: staged by Capture all, Trim
  // on top, the same gain after the state's round trip and the cancel.
  ASSERT_GT(stagedAt, 0);
  ASSERT_LT(stagedAt + 80, kBlocks);
  EXPECT_NEAR(gains[3], 1.0, is64 ? 1e-9 : 1e-5);  // before the capture
  EXPECT_NEAR(gains[stagedAt + 39] / gainBeforeTrim, 2.0, 0.01);  // +6 dB
  EXPECT_NEAR(gains[kBlocks - 1] / gains[stagedAt + 39], 1.0, 1e-3);
  p.get()->deactivate(p.get());
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, ClapRealtime, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Float64" : "Float32"; });
