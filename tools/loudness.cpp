/*
 * Feeds interleaved frames to a libebur128 state and reads back their gated, integrated loudness.
 */
#include "loudness.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace tools {

Loudness::~Loudness() {
  if (st_) ebur128_destroy(&st_);
}

bool Loudness::start(int channels, int sampleRate) {
  // Destroying also nulls st_, so after a refused restart add() does nothing and the result is
  // NaN.
  if (st_) ebur128_destroy(&st_);
  if (channels < 1 || sampleRate <= 0) return false;
  st_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
  return st_ != nullptr;
}

void Loudness::add(const double* interleaved, long long frames) {
  if (st_ && frames > 0) ebur128_add_frames_double(st_, interleaved, static_cast<size_t>(frames));
}

double Loudness::integratedLufs() const {
  double lufs = 0;
  // The library reports silence as minus infinity; that becomes NaN too.
  if (!st_ || ebur128_loudness_global(st_, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
    return std::numeric_limits<double>::quiet_NaN();
  return lufs;
}

}  // namespace tools
