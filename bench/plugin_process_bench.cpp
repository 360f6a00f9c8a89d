// The instance's audio path through the framework's VST 3 processor, in
// process, against a plain loop that multiplies the same host buffers by a
// constant; and the block that completes a capture against the real-time
// budget of a 32-frame block at 48 kHz. Ratios are computed from the CPU
// times of this one run (the machine is shared) and printed after the table.
// On a busy machine run it as
//   plugin_process_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <xmmintrin.h>

#include "plugin_vst3_driver.h"

namespace {

constexpr double kRate = 48000;

// A state with a sustained result of -30 dB RMS / -6 dBFS: +5 dB staged.
std::vector<uint8_t> stagedState() {
  plugtest::Vst3Driver d(64, true);
  {
    std::lock_guard<std::mutex> lock(d.plug->stateMutex);
    d.plug->current = levelsinline::StoredResult{1, 2, -30.0f, -6.0f, 0.9f, 3.0f};
    d.plug->publishCurrent();
  }
  return d.getState();
}

void fillSine(plugtest::Vst3Driver& d, int frames) {
  for (int i = 0; i < frames; ++i) {
    const double x = 0.1 * std::sin(2 * 3.14159265358979 * 997.0 * i / kRate);
    d.in64[0][i] = d.in64[1][i] = x;
    d.in32[0][i] = d.in32[1][i] = static_cast<float>(x);
  }
}

// Settled: process a while so the ramp after the restore has arrived.
void settle(plugtest::Vst3Driver& d, int frames) {
  for (int i = 0; i < int(kRate) / frames; ++i) d.process(frames);
}

void BM_Multiply64(benchmark::State& st) {
  const int n = int(st.range(0));
  plugtest::Vst3Driver d(n, true);
  fillSine(d, n);
  const double k = std::pow(10.0, 5.0 / 20.0);
  for (auto _ : st) {
    for (int c = 0; c < 2; ++c) {
      const double* __restrict in = d.inPtr64[c];
      double* __restrict out = d.outPtr64[c];
      for (int i = 0; i < n; ++i) out[i] = in[i] * k;
    }
    benchmark::ClobberMemory();
  }
}

void BM_Multiply32(benchmark::State& st) {
  const int n = int(st.range(0));
  plugtest::Vst3Driver d(n, false);
  fillSine(d, n);
  const float k = float(std::pow(10.0, 5.0 / 20.0));
  for (auto _ : st) {
    for (int c = 0; c < 2; ++c) {
      const float* __restrict in = d.inPtr32[c];
      float* __restrict out = d.outPtr32[c];
      for (int i = 0; i < n; ++i) out[i] = in[i] * k;
    }
    benchmark::ClobberMemory();
  }
}

void processSettled(benchmark::State& st, bool float64) {
  const int n = int(st.range(0));
  plugtest::Vst3Driver d(n, float64);
  d.setState(stagedState());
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

// The Sustained target moves by 6 dB every block, so the gain never arrives.
void BM_Process64Ramping(benchmark::State& st) {
  const int n = int(st.range(0));
  plugtest::Vst3Driver d(n, true);
  d.setState(stagedState());
  fillSine(d, n);
  settle(d, n);
  plugtest::ParamChanges changes;
  bool up = false;
  for (auto _ : st) {
    up = !up;
    changes.set(kSustainedTarget, up ? 0.75 : 0.5);
    d.process(n, &changes);
    benchmark::ClobberMemory();
  }
}

// A 10 s capture listens all the time; one that completes starts again.
void BM_Process64Capturing(benchmark::State& st) {
  const int n = int(st.range(0));
  plugtest::Vst3Driver d(n, true);
  d.setState(stagedState());
  fillSine(d, n);
  settle(d, n);
  d.plug->GetParam(kCaptureLength)->Set(10.0);
  d.plug->requestCapture();
  for (auto _ : st) {
    d.process(n);
    if (d.plug->capturing.load(std::memory_order_relaxed) == 0) {
      st.PauseTiming();
      d.plug->commitPending();
      d.plug->requestCapture();
      st.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
}

// The 32-frame block in which a capture of `blocks` blocks completes: the
// meter holds blocks - 1 kept blocks of varied material and the block being
// measured lacks exactly 32 frames.
void BM_CompletingBlock(benchmark::State& st) {
  const int blocks = int(st.range(0));
  constexpr int kFrames = 32;
  plugtest::Vst3Driver d(kFrames, true);
  fillSine(d, kFrames);
  d.process(kFrames);  // prepared
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> level(-45, -12);
  std::vector<float> material(vuvir::Meter::kBufferSize);
  for (int i = 0; i < blocks; ++i) {
    // Hits with short and long quiet stretches between them.
    const bool quiet = (i % 37) > 30 || (i % 11) == 5;
    const double db = quiet ? level(rng) - 40 : level(rng);
    material[i] = float(std::pow(10.0, db / 10.0));
  }
  LevelsInLine& p = *d.plug;
  for (auto _ : st) {
    st.PauseTiming();
    p.pendingReady.store(false);
    vuvir::Meter& m = p.meter;
    m.state = vuvir::Meter::Capturing;
    m.blocksNeeded = blocks;
    m.blocksKept = blocks - 1;
    std::copy(material.begin(), material.begin() + blocks - 1, m.blocks.begin());
    m.blockFrames = m.blockLen - kFrames;
    m.blockSum = 0.01 * m.blockFrames;
    m.blockPeak = 0.1;
    m.peak = 0.5;
    p.seenCaptureReq = p.captureReq.load();
    p.seenCancelReq = p.cancelReq.load();
    st.ResumeTiming();
    d.process(kFrames);
    benchmark::ClobberMemory();
  }
  if (!p.pendingReady.load()) st.SkipWithError("the capture did not complete");
}

BENCHMARK(BM_Multiply64)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Settled)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64SettledFtz)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Multiply32)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process32Settled)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Ramping)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Process64Capturing)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_CompletingBlock)->Arg(400)->Arg(1001)->Iterations(2000);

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
    for (int blocks : {400, 1001}) {
      const std::string k = "BM_CompletingBlock/" + std::to_string(blocks) + "/iterations:2000";
      if (ns.count(k)) {
        std::printf("completing block, %4d blocks: %.1f us = %.2f%% of a 32-frame block at 48 kHz (target <= 5%%)\n",
                    blocks, ns[k] / 1000.0, 100.0 * ns[k] / budgetNs);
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
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
