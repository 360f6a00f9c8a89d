// The main() of the benchmarks that draw through Mesa's llvmpipe. The
// allocator is left as a host process has it: its thresholds decide whether
// the rasteriser's per-frame memory is kept or given back and taken again,
// which is part of what a frame costs.
#pragma once

#include <benchmark/benchmark.h>

namespace lilbench {

inline int runGlBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lilbench
