// Fixed texts of the panel and the number formats it prints with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vuvir/mode.h"

namespace liui {

// Knob captions in parameter order (Trim, Sustained target, Percussive
// target, Peak ceiling, Capture length).
extern const char* const kParamLabels[5];
// Mode names indexed by vuvir::Mode, long (this track) and short (list rows).
extern const char* const kModeNames[vuvir::kModeCount];
extern const char* const kModeShort[vuvir::kModeCount];

// The heard kind as the panel words it: "Sustained", "Percussive", or "-" for
// no result (anything else).
const char* kindName(std::int32_t kind);

// The line under the readout's Heard value when the result is a close call
// or the mode is forced: "close call", "(set: Sustained)", or both; empty
// otherwise.
struct PanelState;
void heardNote(char* out, std::size_t size, const PanelState& s);

// "%+.1f dB", with magnitudes below 0.05 printed as exactly zero so that no
// "-0.0 dB" ever shows.
void formatSignedGain(char* out, std::size_t size, float db);

// Progress 0..1 as a whole percentage, halves rounded away from zero.
int percentOf(float progress);

}  // namespace liui
