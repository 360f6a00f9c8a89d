// A capture run as the tools report it: analyze's JSON members, which the
// stage rows carry too, and the words for what was heard.
#pragma once

#include <string>

#include "capture_result.h"
#include "json/json_writer.h"

namespace tools {

// Every member after "file", "sampleRate" and "channels", in analyze's order.
void runMembers(json::Writer& w, const CaptureRun& run);

bool isCloseCall(const CaptureRun& run);

// "Percussive", "Sustained, close call", "Sustained (set: Percussive)".
std::string heardText(const CaptureRun& run);

}  // namespace tools
