// The meter per frame against a loop that only sums squares and tracks the
// peak over the same buffer; the analysis of 1001 blocks against std::sort of
// 1001 doubles. Prints the ratios after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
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

}  // namespace

int main(int argc, char** argv) {
  return lilbench::runWithRatios(
      argc, argv,
      {
          {"Meter::process, mono, per frame", "BM_MeterMono", "BM_BaselineMono", 1.5},
          {"Meter::process, stereo, per frame", "BM_MeterStereo", "BM_BaselineStereo", 1.5},
          {"analyze, 1001 blocks vs std::sort", "BM_Analyze", "BM_SortBaseline", 1.0},
      });
}
