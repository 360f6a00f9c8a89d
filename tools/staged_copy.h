// A staged copy of a file: the file's own samples times one gain, in its own
// format and rate, written whole under a temporary name and renamed, never
// over an input, with no sample above the ceiling.
#pragma once

#include <string>

namespace tools {

struct CopyPlan {
  const char* input = nullptr;
  std::string output;
  double stagedGainDb = 0;  // what the capture staged
  double samplePeak = 0;    // the whole file's largest sample, linear
  double ceilingDb = -1;
  bool keepFormat = false;  // the input's sample format, not 32-bit float
};

struct CopyResult {
  bool written = false;
  double gainDb = 0;     // the gain the copy got
  bool lowered = false;  // below the staged gain: a louder part outside the capture met the ceiling
  std::string format;    // "WAV, 32-bit float"
  std::string error;     // one line when not written
};

// `isInput` tells whether a path names one of the batch's input files.
CopyResult writeStagedCopy(const CopyPlan& plan, bool (*isInput)(const std::string& path, const void* context),
                           const void* context);

}  // namespace tools
