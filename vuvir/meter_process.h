// Meter::process, kept in a header so every sample type can instantiate it.
// Included by meter.h.
#pragma once

#include <cmath>

#include "meter.h"

namespace vuvir {

template <typename T>
bool Meter::process(T** channels, int nch, int nframes) {
  if (state != Capturing) return false;
  if (blocks.empty() || nframes <= 0) return false;
  if (nch == 1) return processFixed<1>(channels, nframes);
  if (nch == 2) return processFixed<2>(channels, nframes);
  return processAny(channels, nch, nframes);
}

// The common channel counts with the per-frame state held in locals, so the
// inner loop is one multiply-add and one comparison per channel.
template <int N, typename T>
bool Meter::processFixed(T** channels, int nframes) {
  constexpr double w = 1.0 / N;
  const T* c0 = channels[0];
  const T* c1 = N > 1 ? channels[1] : channels[0];
  double sum = blockSum;
  double bpeak = blockPeak;
  int32_t frames = blockFrames;
  const int32_t len = blockLen;
  for (int i = 0; i < nframes; ++i) {
    const double x0 = static_cast<double>(c0[i]);
    double s = x0 * x0;
    double p = std::fabs(x0);
    if constexpr (N > 1) {
      const double x1 = static_cast<double>(c1[i]);
      s += x1 * x1;
      const double a1 = std::fabs(x1);
      p = a1 > p ? a1 : p;
    }
    // A NaN or infinite sample drops the whole frame.
    if (!std::isfinite(s)) continue;
    if constexpr (N > 1) {
      sum += s * w;
    } else {
      sum += s;
    }
    ++frames;
    bpeak = p > bpeak ? p : bpeak;
    if (frames >= len) {
      blockSum = sum;
      blockFrames = frames;
      blockPeak = bpeak;
      if (closeBlock()) return true;
      sum = 0;
      bpeak = 0;
      frames = 0;
    }
  }
  blockSum = sum;
  blockFrames = frames;
  blockPeak = bpeak;
  return false;
}

template <typename T>
bool Meter::processAny(T** channels, int nch, int nframes) {
  const double w = 1.0 / (nch > 1 ? nch : 1);
  for (int i = 0; i < nframes; ++i) {
    double s = 0;
    double p = 0;
    for (int c = 0; c < nch; ++c) {
      const double x = static_cast<double>(channels[c][i]);
      s += x * x;
      const double a = std::fabs(x);
      p = a > p ? a : p;
    }
    if (!std::isfinite(s)) continue;
    blockSum += s * w;
    ++blockFrames;
    blockPeak = p > blockPeak ? p : blockPeak;
    if (blockFrames >= blockLen && closeBlock()) return true;
  }
  return false;
}

}  // namespace vuvir
