// What a capture decides: the user's settings, the analysis of the kept
// blocks, and the two rules that are applied again outside the analysis
// (staging a stored result under the current settings, and the close-call
// test). Standard library only; no allocation, no exceptions.
#pragma once

#include <cmath>
#include <cstdint>

#include "vuvir/mode.h"

namespace vuvir {

// The rules' figures, named once: the analysis and the close-call test use
// them, and the tools show them beside a result.
inline constexpr double kPercussiveDensityBelow = 0.5;  // heard as percussive: density below this
inline constexpr double kPercussiveSpreadAboveDb = 10;  // and spread above this
inline constexpr double kCloseCallDensityStep = 0.1;    // a close call lies within one step
inline constexpr double kCloseCallSpreadStepDb = 2;     // of flipping, in either figure
inline constexpr double kDensityBandDb = 6;             // density counts blocks within this of p95

// A block's mean-square power as a level in dB, as the meter's silence test
// and the analysis take it (powers below 1e-20 read as -200 dB).
inline double blockLevelDb(double meanSquare) { return 10 * std::log10(meanSquare > 1e-20 ? meanSquare : 1e-20); }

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

// How the analysis took each block the meter kept.
enum class BlockUse : std::uint8_t {
  Counted = 0,  // at or above the gate
  Gap = 1,      // in a short quiet run between events: counted, raised to the floor
  Pause = 2,    // in a longer quiet run: left out
};

// What lies behind a result, for showing it (the plug-in asks for none).
struct AnalysisDetail {
  BlockUse* use = nullptr;  // the caller's n entries, filled when given
  double maxDb = 0;         // loudest block; the gate and the floor hang from it
  double gateDb = 0;
  double floorDb = 0;
  int counted = 0;  // blocks the level and the figures were taken over
  // The figures' inputs, set when the result is valid.
  double p30Db = 0;
  double p90Db = 0;
  double p95Db = 0;
  int near = 0;  // counted blocks above p95 - kDensityBandDb
};

// values: mean-square power of each kept 10 ms block, in time order; n of them.
// peak: largest absolute sample over those blocks (linear).
// scratch: caller's work buffer of at least n doubles; contents afterwards unspecified.
// detail: null, or filled with what the result was taken from.
Analysis analyze(const float* values, int n, double peak, const Settings& settings,
                 double* scratch, AnalysisDetail* detail = nullptr);

}  // namespace vuvir
