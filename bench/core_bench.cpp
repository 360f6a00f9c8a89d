// The meter per frame against a loop that only sums squares and tracks the
// peak over the same buffer; the analysis of 1001 blocks against the time a
// 32-frame block at 48 kHz lasts, since it runs inside the block that
// completes a capture (std::sort of the same levels is shown for scale).
// Prints the ratios and the share of the block after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ratio_report.h"
#include "vuvir/meter.h"

namespace {

constexpr int kFrames = 48000;  // one second at 48 kHz: 100 blocks per run

// Noise bursts at varying levels, like a played part.
std::vector<double> signal(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(kFrames);
  double amp = 0.3;
  for (int i = 0; i < kFrames; ++i) {
    if (i % 4800 == 0) amp = 0.5 * std::exp(-3 * std::abs(u(rng)));
    v[i] = amp * u(rng);
  }
  return v;
}

void baseline(benchmark::State& st, int nch) {
  const std::vector<double> ch[2] = {signal(1), signal(2)};
  for (auto _ : st) {
    double sum = 0, peak = 0;
    for (int i = 0; i < kFrames; ++i) {
      for (int c = 0; c < nch; ++c) {
        const double x = ch[c][i];
        sum += x * x;
        peak = std::max(peak, std::fabs(x));
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(peak);
  }
  st.SetItemsProcessed(st.iterations() * kFrames);
}

void meter(benchmark::State& st, int nch) {
  std::vector<double> ch[2] = {signal(1), signal(2)};
  double* p[2] = {ch[0].data(), ch[1].data()};
  vuvir::Meter m;
  vuvir::Settings s;
  s.captureSeconds = 10;  // 1000 blocks: a run of 100 never completes
  m.prepare(48000, s);
  for (auto _ : st) {
    m.start(s);
    benchmark::DoNotOptimize(m.process(p, nch, kFrames));
  }
  st.SetItemsProcessed(st.iterations() * kFrames);
}

void BM_BaselineMono(benchmark::State& st) { baseline(st, 1); }
void BM_MeterMono(benchmark::State& st) { meter(st, 1); }
void BM_BaselineStereo(benchmark::State& st) { baseline(st, 2); }
void BM_MeterStereo(benchmark::State& st) { meter(st, 2); }

// 1001 block powers shaped like a drum part: hits that decay into short gaps,
// with an occasional pause.
std::vector<float> realisticLevels() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<float> v;
  while (v.size() < 1001) {
    const double top = -12 - 10 * u(rng);
    const int len = 8 + static_cast<int>(u(rng) * 30);
    for (int i = 0; i < len && v.size() < 1001; ++i)
      v.push_back(static_cast<float>(std::pow(10.0, (top - 1.5 * i) / 10)));
    if (u(rng) < 0.1)
      for (int i = 0; i < 25 && v.size() < 1001; ++i) v.push_back(1e-9f);
  }
  return v;
}

void BM_SortBaseline(benchmark::State& st) {
  const std::vector<float> f = realisticLevels();
  std::vector<double> levels(f.size()), buf(f.size());
  for (size_t i = 0; i < f.size(); ++i) levels[i] = 10 * std::log10(f[i]);
  for (auto _ : st) {
    std::copy(levels.begin(), levels.end(), buf.begin());
    std::sort(buf.begin(), buf.end());
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_Analyze(benchmark::State& st) {
  const std::vector<float> v = realisticLevels();
  std::vector<double> scratch(1001);
  const vuvir::Settings s;
  for (auto _ : st) {
    vuvir::Analysis a = vuvir::analyze(v.data(), static_cast<int>(v.size()), 0.9, s, scratch.data());
    benchmark::DoNotOptimize(a);
  }
}

BENCHMARK(BM_BaselineMono)->ComputeStatistics("min", lilbench::fastest);
BENCHMARK(BM_MeterMono)->ComputeStatistics("min", lilbench::fastest);
BENCHMARK(BM_BaselineStereo)->ComputeStatistics("min", lilbench::fastest);
BENCHMARK(BM_MeterStereo)->ComputeStatistics("min", lilbench::fastest);
BENCHMARK(BM_SortBaseline)->ComputeStatistics("min", lilbench::fastest);
BENCHMARK(BM_Analyze)->ComputeStatistics("min", lilbench::fastest);

// The analysis's fastest time as a share of a 32-frame block at 48 kHz. The
// whole completing block may take 5 % (plugin_process_bench checks it); the
// analysis is most of it, and 4 % leaves room for the rest.
class BudgetReporter : public lilbench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const bool single = r.run_type == Run::RT_Iteration;
      const bool min = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
      if (r.error_occurred || !(single || min) || r.run_name.function_name != "BM_Analyze") continue;
      const double t = r.GetAdjustedCPUTime();  // ns
      if (!(analyzeNs_ > 0) || t < analyzeNs_) analyzeNs_ = t;
    }
    RatioReporter::ReportRuns(runs);
  }

  void Finalize() override {
    RatioReporter::Finalize();
    if (!(analyzeNs_ > 0)) return;
    constexpr double kBlockNs = 32.0 / 48000 * 1e9;
    constexpr double kTargetPercent = 4;
    const double share = 100 * analyzeNs_ / kBlockNs;
    std::printf("\nshare of a 32-frame block at 48 kHz (%.0f us):\n", kBlockNs / 1000);
    std::printf("  %-36s %.2f%%  (%.1f us, target <= %.0f%%) %s\n", "analyze, 1001 blocks", share,
                analyzeNs_ / 1000, kTargetPercent, share <= kTargetPercent ? "ok" : "OVER");
  }

 private:
  double analyzeNs_ = 0;
};

}  // namespace

// As lilbench::runWithRatios, with the share of the block added.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=15", mix = "--benchmark_enable_random_interleaving=true",
              agg = "--benchmark_report_aggregates_only=true", time = "--benchmark_min_time=0.1";
  if (argc == 1)
    for (std::string* a : {&reps, &mix, &agg, &time}) args.push_back(a->data());
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  BudgetReporter reporter({
      {"Meter::process, mono, per frame", "BM_MeterMono", "BM_BaselineMono", 1.5},
      {"Meter::process, stereo, per frame", "BM_MeterStereo", "BM_BaselineStereo", 1.5},
      {"analyze, 1001 blocks vs std::sort", "BM_Analyze", "BM_SortBaseline", 0},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
