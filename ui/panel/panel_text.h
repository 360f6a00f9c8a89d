// Fixed texts of the panel and the number formats it prints with.
#pragma once

#include <cstddef>

namespace liui {

// Knob captions in parameter order (Trim, Sustained target, Percussive
// target, Peak ceiling, Capture length).
extern const char* const kParamLabels[5];
// Mode names in vuvir::Mode order, long (this track) and short (list rows).
extern const char* const kModeNames[3];
extern const char* const kModeShort[3];

// "Sustained" for 2, "Percussive" for 1, "-" for anything else.
const char* kindName(int kind);

// "%+.1f dB", with magnitudes below 0.05 printed as exactly zero so that no
// "-0.0 dB" ever shows.
void formatSignedGain(char* out, std::size_t size, float db);

// Progress 0..1 as a whole percentage, halves rounded away from zero.
int percentOf(float progress);

}  // namespace liui
