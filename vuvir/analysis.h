// What a capture decides: the user's settings, the analysis of the kept
// blocks, and the two rules that are applied again outside the analysis
// (staging a stored result under the current settings, and the close-call
// test). Standard library only; no allocation, no exceptions.
#pragma once

#include <cstdint>

#include "vuvir/mode.h"

namespace vuvir {

struct Settings {
  double captureSeconds = 4;
  double sustainedTargetDb = -18;
  double percussiveTargetDb = -25;
  double peakCeilingDb = -1;
  Mode mode = Mode::Auto;
};

struct Analysis {
  bool valid = false;
  double rmsDb = 0;
  double peakDb = 0;
  double crestDb = 0;
  double density = 0;
  double spreadDb = 0;
  Mode heard = Mode::Auto;
  Mode stagedAs = Mode::Auto;
  double targetDb = 0;
  double gainDb = 0;
  bool peakHeld = false;
};

// The gain for a measured level and peak, staged as mode m (Percussive or
// Sustained) under the settings' targets and ceiling.
struct Staging {
  double targetDb = 0;
  double gainDb = 0;     // -36..+36
  bool peakHeld = false; // the ceiling held the gain back
};
Staging stageGain(double rmsDb, double peakDb, Mode m, const Settings& s);

// True when a result's classification lies within one unit (0.1 of density,
// 2 dB of spread) of flipping. Callers ask only for present results.
bool isCloseCall(double density, double spreadDb);

// values: mean-square power of each kept 10 ms block, in time order; n of them.
// peak: largest absolute sample over those blocks (linear).
// scratch: caller's work buffer of at least n doubles; contents afterwards unspecified.
Analysis analyze(const float* values, int n, double peak, const Settings& settings,
                 double* scratch);

}  // namespace vuvir
