// The main() of the benchmarks that draw through Mesa's llvmpipe.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>

namespace lilbench {

// llvmpipe allocates and frees a temporary buffer the size of the vertex
// data on many draw calls; whether glibc serves it from the heap or from a
// fresh mmap depends on the allocator's history and changes the submission
// figure tenfold. A fixed large mmap threshold keeps it on the heap, so the
// figures compare between runs (run with LIL_BENCH_DEFAULT_MALLOC=1 to see
// the unpinned allocator).
inline int runGlBenchmarks(int argc, char** argv) {
  if (!std::getenv("LIL_BENCH_DEFAULT_MALLOC")) {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lilbench
