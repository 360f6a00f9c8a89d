// The capture meter: cuts the input into 10 ms blocks, keeps the blocks that
// carry sound, and runs the analysis once enough sound has been heard.
// Audio-thread only; allocates only in prepare().
#pragma once

#include <cstdint>
#include <vector>

#include "analysis.h"

namespace vuvir {

struct Meter {
  static constexpr int kBufferSize = 1001;
  static constexpr int kMinBlocks = 50;
  // Rates outside (0, kMaxSampleRate], or not a number, are taken as
  // kDefaultSampleRate: the block length must fit its int32 field.
  static constexpr double kDefaultSampleRate = 48000;
  static constexpr double kMaxSampleRate = 10e6;
  // A block at or below this level is silence and is not kept.
  static constexpr double kSilenceDb = -70;

  enum State : int32_t { Idle = 0, Capturing = 1, Finished = 2 };

  Settings settings;
  Analysis result;
  int32_t state = Idle;
  int32_t blockLen = 480;
  int32_t blocksNeeded = 400;
  int32_t blocksKept = 0;
  int32_t blockFrames = 0;
  double blockSum = 0;
  double peak = 0;
  double blockPeak = 0;
  std::vector<float> blocks;
  std::vector<double> scratch;
  // Told of every block closed while capturing, kept or not, with its mean-
  // square power: the tools draw a capture from it. The plug-in sets none.
  void (*onBlock)(void* context, double meanSquare, bool kept) = nullptr;
  void* onBlockContext = nullptr;

  // Before the first block and on every host reset. A running capture starts
  // again from zero with `current` (the settings a capture started now uses).
  void prepare(double sampleRate, const Settings& current);
  static double usableSampleRate(double sampleRate);
  void start(const Settings& s);
  void cancel();
  // After process() returned true: the analysis, and the meter goes idle.
  Analysis takeResult();
  // Shown to the user: share of the needed sound heard so far.
  double progress() const;

  // True exactly once per capture, in the call that completes it.
  template <typename T>
  bool process(T** channels, int nch, int nframes);

 private:
  template <int N, typename T>
  bool processFixed(T** channels, int nframes);
  template <typename T>
  bool processAny(T** channels, int nch, int nframes);
  void zeroCounters();
  // Closes the block just filled; true when that completed the capture.
  bool closeBlock();
};

}  // namespace vuvir

#include "meter_process.h"
