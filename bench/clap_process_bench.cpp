// The CLAP process call against the VST 3 one for the same blocks: both
// built bundles loaded as hosts load them, each instance with the same state
// (Trim +5 dB, settled), stereo, 32- and 64-bit, small and large blocks. The
// ratio (CLAP / VST 3, CPU time of this one run) is printed after the table;
// the CLAP call must cost no more than the VST 3 one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clap_test_host.h"
#include "ratio_report.h"
#include "vst3_stereo_block.h"
#include "vst3host/vst3host.h"

namespace {

constexpr int kRate = 48000;

// Both formats' instances join the benchmark process's own segment.
claptest::Module& clapModule() {
  static const std::unique_ptr<claptest::Module> m = [] {
    claptest::ownSegment();
    std::string error;
    auto loaded = claptest::Module::load(LIL_CLAP_PATH, error);
    if (!loaded) std::fprintf(stderr, "%s\n", error.c_str());
    return loaded;
  }();
  return *m;
}

vst3host::Module& vst3Module() {
  static const std::unique_ptr<vst3host::Module> m = [] {
    claptest::ownSegment();
    std::string error;
    auto loaded = vst3host::Module::load(LIL_BUNDLE_PATH, error);
    if (!loaded) std::fprintf(stderr, "%s\n", error.c_str());
    return loaded;
  }();
  return *m;
}

// The component state both formats save, with Trim (the first value after
// the marker and the version) at +5 dB.
std::vector<unsigned char> trimmedState() {
  claptest::Host host;
  claptest::Plugin p(clapModule().factory, host.get());
  p.get()->init(p.get());
  std::vector<char> s;
  claptest::saveState(p, s, 1 << 20);
  const double trimDb = 5.0;
  std::memcpy(s.data() + 8, &trimDb, sizeof trimDb);
  return {s.begin(), s.end()};
}

template <class S>
void fillSine(std::vector<S>* in, int frames) {
  for (int i = 0; i < frames; ++i)
    in[0][i] = in[1][i] = static_cast<S>(0.1 * std::sin(2 * 3.14159265358979 * 997.0 * i / kRate));
}

// One VST 3 process call with what a host passes every block: stereo buffers
// of the sample size set up and an empty list of parameter changes (as the
// CLAP call gets empty event lists).
struct Vst3Driver : Vst3StereoBlock {
  Vst3Driver(int frames, bool is64) : Vst3StereoBlock(frames, is64), context(vst3host::HostContext::make(false)) {
    std::string error;
    host = vst3host::Instance::create(vst3Module(), *context.get(), error);
    if (!host) return;
    host->setState(trimmedState());
    host->setupProcessing(kRate, frames, is64);
    host->start();
    fillSine(in64, frames);
    fillSine(in32, frames);
  }
  void process(int frames) { Vst3StereoBlock::process(host->processor(), frames, &changes); }
  vst3::Ptr<vst3host::HostContext> context;
  vst3host::ParameterChanges changes;
  std::unique_ptr<vst3host::Instance> host;
};

// The same through the CLAP face: empty event lists, no transport.
struct ClapDriver {
  ClapDriver(int frames, bool is64) : plugin(clapModule().factory, host.get()) {
    plugin.get()->init(plugin.get());
    const std::vector<unsigned char> s = trimmedState();
    claptest::loadState(plugin, std::vector<char>(s.begin(), s.end()), 1 << 20);
    plugin.buffers(frames, 2, is64);
    plugin.get()->activate(plugin.get(), kRate, 1, static_cast<std::uint32_t>(frames));
    plugin.get()->startProcessing(plugin.get());
    fillSine(plugin.in64, frames);
    fillSine(plugin.in32, frames);
  }
  void process(int frames) { plugin.process(frames); }
  claptest::Host host;
  claptest::Plugin plugin;
};

template <class Driver>
void processSettled(benchmark::State& st, int n, bool is64) {
  Driver d(n, is64);
  for (int i = 0; i < kRate / n; ++i) d.process(n);  // the ramp to +5 dB has arrived
  for (auto _ : st) {
    d.process(n);
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Small blocks show the call's own cost, large ones the audio path's. Each
// pair shares its name's tail: BM_Clap_32bit_32 against BM_Vst3_32bit_32.
int main(int argc, char** argv) {
  std::vector<lilbench::Ratio> ratios;
  static std::deque<std::string> names;  // the ratios point into it; pushing moves none
  for (const bool is64 : {false, true}) {
    for (const int n : {32, 1024}) {
      const std::string tail = std::string(is64 ? "64bit_" : "32bit_") + std::to_string(n);
      names.push_back("BM_Vst3_" + tail);
      benchmark::RegisterBenchmark(names.back().c_str(), [n, is64](benchmark::State& st) {
        processSettled<Vst3Driver>(st, n, is64);
      })->ComputeStatistics("min", lilbench::fastest);
      names.push_back("BM_Clap_" + tail);
      benchmark::RegisterBenchmark(names.back().c_str(), [n, is64](benchmark::State& st) {
        processSettled<ClapDriver>(st, n, is64);
      })->ComputeStatistics("min", lilbench::fastest);
      names.push_back("CLAP / VST 3, " + tail);
      ratios.push_back({names.back().c_str(), names[names.size() - 2].c_str(), names[names.size() - 3].c_str(), 1.0});
    }
  }
  return lilbench::runWithRatios(argc, argv, std::move(ratios));
}
