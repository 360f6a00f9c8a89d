// One file through the capture meter, block by host block, exactly as the
// plug-in's audio path feeds it. Beside the capture: the integrated loudness
// of the audio it heard, the largest sample read, and for a picture the level
// of every 10 ms block the meter closed and what became of it.
#pragma once

#include <string>
#include <vector>

#include "audio_file.h"
#include "capture_options.h"
#include "capture_result.h"

namespace tools {

// Samples beyond this magnitude (+60 dBFS) are no recording: the meter's
// block powers would overflow and the result would read "inf dB".
constexpr double kMaxSample = 1000;

enum class Fed { Done, ReadError, OutOfRange };

// Runs the capture on the opened file, repeating it with o.loop. With a
// trace (which may be null), or `wholeFile`, the first pass is read to its
// end after the capture completes.
Fed runCapture(AudioReader& f, const CaptureOptions& o, CaptureRun& run, LevelTrace* trace, bool wholeFile = false);

// The one line that says why a file gave no run: "cannot read ...", "holds
// samples that are not finite ...".
std::string fedTrouble(Fed fed, const char* path, const AudioReader& f);

}  // namespace tools
