// The five parameters: the one table of their names, units, ranges, defaults
// and display steps. The instance registers them with the host from it, and
// the tools check and describe their options with it. Header-only, with no
// dependencies beyond the capture engine's settings.
#pragma once

#include "vuvir/analysis.h"

enum EParams { kTrim = 0, kSustainedTarget, kPercussiveTarget, kPeakCeiling, kCaptureLength, kNumParams };

namespace levelsinline {

struct ParamDef {
  const char* name;
  const char* label;  // unit
  double min, max, def;
  double step;  // display precision only: the parameters are continuous
};

// In index order (EParams).
inline constexpr ParamDef kParamDefs[kNumParams] = {
    {"Trim", "dB", -24, 24, 0, 0.1},
    {"Sustained target", "dB", -30, -6, -18, 0.5},
    {"Percussive target", "dB", -40, -10, -25, 0.5},
    {"Peak ceiling", "dB", -12, 0, -1, 0.5},
    {"Capture length", "s", 1, 10, 4, 0.5},
};

// The capture engine's default settings are these defaults.
inline constexpr vuvir::Settings kDefaultSettings{};
static_assert(kDefaultSettings.captureSeconds == kParamDefs[kCaptureLength].def);
static_assert(kDefaultSettings.sustainedTargetDb == kParamDefs[kSustainedTarget].def);
static_assert(kDefaultSettings.percussiveTargetDb == kParamDefs[kPercussiveTarget].def);
static_assert(kDefaultSettings.peakCeilingDb == kParamDefs[kPeakCeiling].def);

}  // namespace levelsinline
