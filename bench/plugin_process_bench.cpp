// The instance's audio path through the framework's VST 3 processor, in
// process, against a plain loop that multiplies the same host buffers by a
// constant; and the block that completes a capture against the real-time
// budget of a 32-frame block at 48 kHz. Ratios are computed from the CPU
// times of this one run (the machine is shared) and printed after the table.
// On a busy machine run it as
//   plugin_process_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <unistd.h>
#include <xmmintrin.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "plugin/LevelsInLine.h"
#include "plugin/SegmentName.h"
#include "vst3host/instance.h"
#include "vst3_stereo_block.h"

namespace {

constexpr double kRate = 48000;

// The instances join a registry segment of the benchmark's own, never the
// machine's real one; it is removed at exit.
void useOwnSegment() {
  static const std::string name = "lil_bench_" + std::to_string(::getpid());
  static bool done = [] {
    ::setenv(levelsinline::kSegmentEnv, name.c_str(), 1);
    std::atexit([] { boost::interprocess::shared_memory_object::remove(name.c_str()); });
    return true;
  }();
  (void)done;
}

// An instance driven through its VST 3 face by vst3host, stereo, with host
// buffers of up to `frames`.
struct Driver : Vst3StereoBlock {
  Driver(int frames, bool float64) : Vst3StereoBlock(frames, float64), context(vst3host::HostContext::make(false)) {
    useOwnSegment();
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    std::string error;
    host = vst3host::Instance::adopt(&iplug::detail::Binding::of(*plug).component, *context.get(), error);
    host->setupProcessing(kRate, frames, float64);
    host->start();
  }
  void process(int frames, vst3::IParameterChanges* changes = nullptr) {
    Vst3StereoBlock::process(host->processor(), frames, changes);
  }

  vst3::Ptr<vst3host::HostContext> context;
  LevelsInLine* plug = nullptr;
  std::unique_ptr<vst3host::Instance> host;  // last: goes first, with the instance
};

// A saved state with a sustained result of -30 dB RMS / -6 dBFS: +5 dB staged.
std::vector<unsigned char> stagedState() {
  Driver d(64, true);
  std::vector<unsigned char> s;
  d.host->getState(s);
  // The record starts at byte 68 with the mode; the current result follows.
  const levelsinline::StoredResult r{1, 2, -30.0f, -6.0f, 0.9f, 3.0f};
  std::memcpy(s.data() + 72, &r, sizeof r);
  return s;
}

void fillSine(Driver& d, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double x = 0.1 * std::sin(2 * 3.14159265358979 * 997.0 * i / kRate);
    d.in64[0][i] = d.in64[1][i] = x;
    d.in32[0][i] = d.in32[1][i] = static_cast<float>(x);
  }
}

// Settled: process a while so the ramp after the restore has arrived.
void settle(Driver& d, int frames) {
  for (int i = 0; i < int(kRate) / frames; ++i) d.process(frames);
}

void BM_Multiply64(benchmark::State& st) {
  const int n = int(st.range(0));
  Driver d(n, true);
  fillSine(d, n);
  const double k = std::pow(10.0, 5.0 / 20.0);
  for (auto _ : st) {
    for (int c = 0; c < 2; ++c) {
      const double* __restrict in = d.in64[c].data();
      double* __restrict out = d.out64[c].data();
      for (int i = 0; i < n; ++i) out[i] = in[i] * k;
    }
    benchmark::ClobberMemory();
  }
}

void BM_Multiply32(benchmark::State& st) {
  const int n = int(st.range(0));
  Driver d(n, false);
  fillSine(d, n);
  const float k = float(std::pow(10.0, 5.0 / 20.0));
  for (auto _ : st) {
    for (int c = 0; c < 2; ++c) {
      const float* __restrict in = d.in32[c].data();
      float* __restrict out = d.out32[c].data();
      for (int i = 0; i < n; ++i) out[i] = in[i] * k;
    }
    benchmark::ClobberMemory();
  }
}

void processSettled(benchmark::State& st, bool float64) {
  const int n = int(st.range(0));
  Driver d(n, float64);
  d.host->setState(stagedState());
  fillSine(d, n);
  settle(d, n);
  for (auto _ : st) {
    d.process(n);
    benchmark::ClobberMemory();
  }
}
void BM_Process64Settled(benchmark::State& st) { processSettled(st, true); }
// The same on a thread that already flushes denormals (as many hosts' audio
// threads do): the block then leaves the floating-point mode alone.
void BM_Process64SettledFtz(benchmark::State& st) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | 0x8040);
  processSettled(st, true);
  _mm_setcsr(saved);
}
void BM_Process32Settled(benchmark::State& st) { processSettled(st, false); }

// Trim moves by 6 dB every block, so the gain never arrives. (Trim, not a
// target: the staged result is held by the ceiling, so a moving target would
// leave the gain where it is.)
void BM_Process64Ramping(benchmark::State& st) {
  const int n = int(st.range(0));
  Driver d(n, true);
  d.host->setState(stagedState());
  fillSine(d, n);
  settle(d, n);
  vst3host::ParameterChanges changes;
  bool up = false;
  for (auto _ : st) {
    up = !up;
    changes.clear();
    changes.add(kTrim, 0, up ? 0.625 : 0.5);  // +6 dB, 0 dB of -24..24
    d.process(n, &changes);
    benchmark::ClobberMemory();
  }
}

// A 10 s capture listens all the time; one that completes starts again.
void BM_Process64Capturing(benchmark::State& st) {
  const int n = int(st.range(0));
  Driver d(n, true);
  d.host->setState(stagedState());
  fillSine(d, n);
  settle(d, n);
  d.plug->GetParam(kCaptureLength)->Set(10.0);
  d.plug->requestCapture();
  // A 10 s capture lasts at least 469 blocks: looking every 256 blocks
  // keeps the snapshot out of the figure.
  long long k = 0;
  for (auto _ : st) {
    d.process(n);
    if ((++k & 255) == 0 && d.plug->snapshot().capture == 0) {
      st.PauseTiming();
      d.plug->OnIdle();
      d.plug->requestCapture();
      st.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
}

// The 32-frame block in which a capture of `blocks` 10 ms blocks of sound
// completes: hits at varied levels with short and long quiet stretches
// between them (quiet blocks fall under the gate and do not count). Each
// iteration runs a whole capture; only its completing block is timed.
void BM_CompletingBlock(benchmark::State& st) {
  const int blocks = int(st.range(0));
  constexpr int kFrames = 32;
  constexpr int kPerBlock = 480 / kFrames;  // host blocks per 10 ms at 48 kHz
  Driver d(kFrames, true);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> level(-45, -12);
  std::vector<double> amp(3 * vuvir::Meter::kBufferSize);
  for (size_t i = 0; i < amp.size(); ++i) {
    const bool quiet = (i % 37) > 30 || (i % 11) == 5;
    amp[i] = std::pow(10.0, (quiet ? level(rng) - 40 : level(rng)) / 20.0);
  }
  auto play = [&](int h) {
    const double a = amp[static_cast<size_t>(h / kPerBlock) % amp.size()];
    for (int i = 0; i < kFrames; ++i) d.in64[0][i] = d.in64[1][i] = (i & 1) ? a : -a;
    d.process(kFrames);
  };
  LevelsInLine& p = *d.plug;
  p.GetParam(kCaptureLength)->Set(blocks / 100.0);
  // The host block that completes the capture, from a first run.
  int completing = -1;
  p.requestCapture();
  for (int h = 0; completing < 0 && h < 40 * kPerBlock * blocks; ++h) {
    play(h);
    if (p.snapshot().capture == 0) completing = h;
  }
  if (completing < 0) {
    st.SkipWithError("the capture did not complete");
    return;
  }
  // Timed by hand around that one block (the benchmark's own pause and
  // resume cost more than the block here); the fastest run is the figure, as
  // for the ratios: other load on the machine only ever adds time.
  bool completed = true;
  std::vector<double> us;
  for (auto _ : st) {
    p.OnIdle();  // commits the previous one: the hand-off is free again
    p.requestCapture();
    for (int h = 0; h < completing; ++h) play(h);
    const auto t0 = std::chrono::steady_clock::now();
    play(completing);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    st.SetIterationTime(s);
    us.push_back(s * 1e6);
    completed = completed && p.snapshot().capture == 0;
  }
  if (!completed) st.SkipWithError("a capture did not complete where the first did");
  st.counters["fastest_us"] = *std::min_element(us.begin(), us.end());
}

BENCHMARK(BM_Multiply64)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Settled)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64SettledFtz)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Multiply32)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process32Settled)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Ramping)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Capturing)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_CompletingBlock)->Arg(400)->Arg(1000)->Iterations(300)->UseManualTime();

// Keeps every run's time per iteration, then prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the fastest repetition counts.
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double t = r.GetAdjustedCPUTime();  // ns by default
      auto it = ns.find(r.benchmark_name());
      if (it == ns.end() || t < it->second) ns[r.benchmark_name()] = t;
      const auto m = r.counters.find("fastest_us");
      if (m != r.counters.end()) {
        auto mi = fastestUs.find(r.benchmark_name());
        if (mi == fastestUs.end() || m->second.value < mi->second) fastestUs[r.benchmark_name()] = m->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nratios (this run)                         64      256     1024   target\n");
    row("process 64-bit settled / multiply", "BM_Process64Settled", "BM_Multiply64", 1.2);
    row("  same, host thread flushing denormals", "BM_Process64SettledFtz", "BM_Multiply64", 1.2);
    row("process 32-bit settled / multiply", "BM_Process32Settled", "BM_Multiply32", 2.0);
    row("process 64-bit ramping / multiply", "BM_Process64Ramping", "BM_Multiply64", 3.0);
    row("process 64-bit capturing / multiply", "BM_Process64Capturing", "BM_Multiply64", 2.5);
    const double budgetNs = 32.0 / kRate * 1e9;
    for (int blocks : {400, 1000}) {
      const std::string k = "BM_CompletingBlock/" + std::to_string(blocks) + "/iterations:300/manual_time";
      if (fastestUs.count(k)) {
        const double us = fastestUs[k];
        std::printf("completing block, %4d blocks: %.1f us = %.2f%% of a 32-frame block at 48 kHz (target <= 5%%)\n",
                    blocks, us, 100.0 * us * 1000.0 / budgetNs);
      }
    }
  }

 private:
  void row(const char* what, const std::string& a, const std::string& b, double target) {
    std::printf("%-38s", what);
    for (int n : {64, 256, 1024}) {
      const std::string ka = a + "/" + std::to_string(n), kb = b + "/" + std::to_string(n);
      if (ns.count(ka) && ns.count(kb) && ns[kb] > 0) {
        std::printf(" %6.2fx", ns[ka] / ns[kb]);
      } else {
        std::printf("    n/a ");
      }
    }
    std::printf("  <= %.1fx\n", target);
  }
  std::map<std::string, double> ns;
  std::map<std::string, double> fastestUs;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
