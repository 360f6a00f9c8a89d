// What a capture of a file is run with, and the option rows that set it:
// analyze and stage read the same options through the same rows.
#pragma once

#include <vector>

#include "options.h"
#include "vuvir/analysis.h"

namespace tools {

struct CaptureOptions {
  vuvir::Settings settings;
  long long block = 512;  // frames per call of the meter, as a host's block
  bool loop = false;      // repeat the file until the capture completes
};

// --seconds, --sustained, --percussive, --ceiling (the plug-in's parameter
// ranges and defaults), --mode, --block and --loop.
void addCaptureOptions(std::vector<Option>& rows, CaptureOptions& o);

}  // namespace tools
