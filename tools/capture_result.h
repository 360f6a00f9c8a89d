// What a capture of a file gave, as plain values: the run's result and, for
// a picture, every 10 ms block the meter closed. No audio I/O here, so the
// drawing code can take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vuvir/analysis.h"

namespace tools {

// What became of a closed block.
enum class BlockKind : std::uint8_t {
  Counted,  // kept by the meter and counted by the analysis
  Gap,      // kept, counted at the floor: a short quiet run between events
  Pause,    // kept by the meter, left out by the analysis: a long quiet run
  Silence,  // below the meter's silence level: not kept
  Pending,  // kept by a capture that never completed
  Beyond,   // closed after the capture completed
};

// Every block the meter closed, in time order (at most an hour of them: a
// longer file's picture shows its first hour).
struct LevelTrace {
  static constexpr std::size_t kMaxBlocks = 360000;
  double blockSeconds = 0.01;
  std::vector<float> levelDb;
  std::vector<BlockKind> kind;
  long long closed = 0;  // blocks closed, recorded or not
  // The capture's window in blocks: its first kept block, and one past the
  // block that completed it (the end of the trace when it never completed).
  long long captureFirst = -1;
  long long captureEnd = 0;
  vuvir::AnalysisDetail detail;  // what the analysis took its figures from
  bool beyond = false;           // the capture has completed
};

struct CaptureRun {
  bool completed = false;
  bool gaveUp = false;  // looped without any prospect of completing
  long long passes = 0;
  int blocksKept = 0;
  int blocksNeeded = 0;
  vuvir::Analysis result;
  // Of the audio fed to the meter until the capture completed (all of it
  // when it never did): loudness beside the capture's own RMS.
  double loudnessLufs = 0;  // NaN for silence
  // Of the file's first pass as far as it was read (to its end with a
  // trace or when the whole file was asked for).
  double samplePeak = 0;  // largest absolute sample, linear
  long long frames = 0;
};

}  // namespace tools
