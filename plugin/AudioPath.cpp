// The audio thread: requests, the staged result, the meter, the hand-off of
// a finished analysis, progress, and the smoothed gain.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "plugin/FpMode.h"
#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

namespace {

constexpr double kSmoothSeconds = 0.02;
// Below this distance (relative, about -240 dB) the ramp has arrived: the
// gain snaps to its target so the settled path can run.
constexpr double kSettled = 1e-12;

// out = in * k for both channels (out1 may be null: mono output). Each step
// reads both inputs of its frames before writing, as a per-frame loop does,
// so in-place buffers are safe.
void scaleBy(const double* in0, const double* in1, double* out0, double* out1, int n, double k) {
  int i = 0;
#if defined(__SSE2__)
  const __m128d kk = _mm_set1_pd(k);
  if (out1) {
    for (; i + 2 <= n; i += 2) {
      const __m128d a = _mm_loadu_pd(in0 + i);
      const __m128d b = _mm_loadu_pd(in1 + i);
      _mm_storeu_pd(out0 + i, _mm_mul_pd(a, kk));
      _mm_storeu_pd(out1 + i, _mm_mul_pd(b, kk));
    }
  } else {
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out0 + i, _mm_mul_pd(_mm_loadu_pd(in0 + i), kk));
  }
#endif
  for (; i < n; ++i) {
    const double x0 = in0[i];
    const double x1 = in1[i];
    out0[i] = x0 * k;
    if (out1) out1[i] = x1 * k;
  }
}

// Eight frames, each with its own gain.
void scaleByEach(const double* in0, const double* in1, double* out0, double* out1, const double* g) {
#if defined(__SSE2__)
  for (int k = 0; k < 8; k += 2) {
    const __m128d gg = _mm_loadu_pd(g + k);
    const __m128d a = _mm_loadu_pd(in0 + k);
    const __m128d b = _mm_loadu_pd(in1 + k);
    _mm_storeu_pd(out0 + k, _mm_mul_pd(a, gg));
    if (out1) _mm_storeu_pd(out1 + k, _mm_mul_pd(b, gg));
  }
#else
  for (int k = 0; k < 8; ++k) {
    const double x0 = in0[k];
    const double x1 = in1[k];
    out0[k] = x0 * g[k];
    if (out1) out1[k] = x1 * g[k];
  }
#endif
}

}  // namespace

void LevelsInLine::OnReset() { prepare(); }

void LevelsInLine::prepare() {
  // A rate the host gave none of, or an absurd one, prepares as 48 kHz, for
  // the meter and the smoother alike.
  const double rate = vuvir::Meter::usableSampleRate(GetSampleRate());
  // The meter restarts a running capture from zero with the current settings.
  meter.prepare(rate, settingsNow());
  const double n = kSmoothSeconds * rate;
  smoothCoef = 1.0 - std::exp(-1.0 / (n > 1 ? n : 1));
  snapGain = true;
  seenResultSeq = ~uint64_t(0);
  prepared = true;
}

void LevelsInLine::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  IPLUG_AUDIO_PATH(*this);
  ScopedFpMode fpMode;
  if (!prepared) prepare();

  // Only the last request since the last block counts: a capture then a
  // cancel (a lock) ends with none running, a cancel then a capture with one.
  const uint32_t cmdNow = captureCmd.load(std::memory_order_acquire);
  if (cmdNow != seenCaptureCmd) {
    seenCaptureCmd = cmdNow;
    if (cmdNow & 1u) {
      runningBatch = captureBatch.load(std::memory_order_relaxed);
      meter.start(settingsNow());
    } else {
      meter.cancel();
    }
  }

  const uint64_t seq = resultBox.sequence();
  if (seq != seenResultSeq) {
    levelsinline::StoredResult r{};
    if (resultBox.load(r)) {
      staged = levelsinline::measurementOf(r);
      seenResultSeq = seq;
    }
  }

  const bool in2 = IsChannelConnected(iplug::kInput, 1);
  const bool out2 = IsChannelConnected(iplug::kOutput, 1);

  if (meter.state == vuvir::Meter::Capturing) meter.process(inputs, in2 ? 2 : 1, nFrames);
  // Also retried in later blocks when the hand-off found the mutex busy, so a
  // finished analysis is never lost.
  if (meter.state == vuvir::Meter::Finished) handOff();

  if (captureCmd.load(std::memory_order_relaxed) == seenCaptureCmd) {
    capturing.store(meter.state == vuvir::Meter::Capturing ? 1 : 0, std::memory_order_relaxed);
    progress.store(static_cast<float>(meter.progress()), std::memory_order_relaxed);
  }

  const vuvir::Settings s = settingsNow();
  double g = 0;
  if (staged.valid) {
    const vuvir::Mode m =
        levelsinline::stagingMode(vuvir::clampMode(audioMode.load(std::memory_order_relaxed)), staged.heard);
    g = vuvir::stageGain(staged.rmsDb, staged.peakDb, m, s).gainDb;
  }
  // The power is recomputed only when the gain in dB changed.
  const double db = g + GetParam(kTrim)->Value();
  if (db != gainTargetDb) {
    gainTargetDb = db;
    gainTarget = std::pow(10.0, db / 20.0);
  }
  if (snapGain) {
    gainNow = gainTarget;
    snapGain = false;
  }

  if (nFrames > 0) applyGain(inputs, outputs, nFrames, in2, out2);
}

void LevelsInLine::handOff() {
  if (pendingReady.load(std::memory_order_acquire)) {
    // The earlier analysis still waits for its commit: this one is dropped.
    meter.takeResult();
    return;
  }
  if (!pendingMutex.try_lock()) return;
  pending = meter.takeResult();
  pendingBatch = runningBatch;
  pendingReady.store(true, std::memory_order_release);
  pendingMutex.unlock();
}

// Per frame the smoother advances first and both channels use its value:
// gainNow += (gainTarget - gainNow) * smoothCoef. While it ramps this is
// evaluated as target + d * a^k (a = 1 - smoothCoef), which is the same
// sequence computed eight frames at a time; once it has arrived the gain is
// a constant.
void LevelsInLine::applyGain(double** inputs, double** outputs, int nFrames, bool in2, bool out2) {
  const double* in0 = inputs[0];
  const double* in1 = in2 ? inputs[1] : inputs[0];
  double* out0 = outputs[0];
  double* out1 = out2 ? outputs[1] : nullptr;
  const double target = gainTarget;
  double d = gainNow - target;
  if (std::fabs(d) <= kSettled * std::fabs(target)) d = 0;

  if (d == 0) {
    gainNow = target;
    scaleBy(in0, in1, out0, out1, nFrames, target);
    return;
  }

  constexpr int kLanes = 8;
  const double a = 1.0 - smoothCoef;
  double pw[kLanes];
  pw[0] = a;
  for (int k = 1; k < kLanes; ++k) pw[k] = pw[k - 1] * a;
  const double step = pw[kLanes - 1];

  int i = 0;
  for (; i + kLanes <= nFrames; i += kLanes) {
    double g[kLanes];
    for (int k = 0; k < kLanes; ++k) g[k] = target + d * pw[k];
    scaleByEach(in0 + i, in1 + i, out0 + i, out1 ? out1 + i : nullptr, g);
    d *= step;
  }
  for (; i < nFrames; ++i) {
    d *= a;
    const double g = target + d;
    const double x0 = in0[i];
    const double x1 = in1[i];
    out0[i] = x0 * g;
    if (out1) out1[i] = x1 * g;
  }
  if (std::fabs(d) <= kSettled * std::fabs(target)) d = 0;
  gainNow = target + d;
}
