// The operations the instance performs on its meter: prepare, start, cancel,
// take the result, progress.
#include "vuvir/meter.h"

#include <cmath>

namespace vuvir {

double Meter::usableSampleRate(double sampleRate) {
  // Written so that NaN fails the test too.
  return sampleRate > 0 && sampleRate <= kMaxSampleRate ? sampleRate : kDefaultSampleRate;
}

void Meter::prepare(double sampleRate, const Settings& current) {
  sampleRate = usableSampleRate(sampleRate);
  const long len = std::lround(0.01 * sampleRate);
  blockLen = static_cast<int32_t>(len < 1 ? 1 : len);
  // assign() keeps the capacity, so only the first prepare allocates.
  blocks.assign(kBufferSize, 0.0f);
  scratch.assign(kBufferSize, 0.0);
  const bool wasCapturing = state == Capturing;
  zeroCounters();
  state = Idle;
  if (wasCapturing) start(current);
}

void Meter::start(const Settings& s) {
  settings = s;
  // Clamped before rounding, which also sends a NaN length to the minimum.
  const double want = s.captureSeconds / 0.01;
  if (!(want >= kMinBlocks)) {
    blocksNeeded = kMinBlocks;
  } else if (want > kBufferSize) {
    blocksNeeded = kBufferSize;
  } else {
    blocksNeeded = static_cast<int32_t>(std::lround(want));
  }
  zeroCounters();
  state = Capturing;
}

void Meter::cancel() {
  zeroCounters();
  state = Idle;
}

Analysis Meter::takeResult() {
  if (state == Finished) state = Idle;
  return result;
}

double Meter::progress() const {
  if (state == Capturing) return static_cast<double>(blocksKept) / (blocksNeeded > 1 ? blocksNeeded : 1);
  return state == Finished ? 1.0 : 0.0;
}

void Meter::zeroCounters() {
  blocksKept = 0;
  blockFrames = 0;
  blockSum = 0;
  peak = 0;
  blockPeak = 0;
}

bool Meter::closeBlock() {
  const double ms = blockSum / blockFrames;
  const bool keep = blockLevelDb(ms) > kSilenceDb;
  if (keep) {
    blocks[blocksKept++] = static_cast<float>(ms);
    if (blockPeak > peak) peak = blockPeak;
  }
  if (onBlock) onBlock(onBlockContext, ms, keep);
  blockSum = 0;
  blockFrames = 0;
  blockPeak = 0;
  if (blocksKept < blocksNeeded) return false;
  result = analyze(blocks.data(), blocksKept, peak, settings, scratch.data());
  state = Finished;
  return true;
}

}  // namespace vuvir
