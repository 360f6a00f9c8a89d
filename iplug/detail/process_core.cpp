/*
 * Carries a host block to the plug-in as two double-precision channels each way, cutting it into
 * pieces the work buffers can hold. Values handed to applyHostValue come first; the bypass among
 * them reaches run through an atomic read once per block. The work buffers and their frame count
 * are guarded by one flag, which is not recursive: prepare and reset take it themselves and would
 * spin forever if their caller already held it, while applyHostValue and run rely on the caller
 * holding it.
 */
#include "iplug/detail/process_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "iplug/IPlugVST3.h"
#include "iplug/ThreadRules.h"

namespace iplug::detail {

ProcessCore::ProcessCore(IPlugVST3& plug) : plug_(plug) { sizeBuffers(kDefaultMaxFrames); }

ProcessCore& ProcessCore::of(IPlugVST3& plug) { return *plug.core_; }

void ProcessCore::lock() {
  while (!tryLock()) std::this_thread::yield();
}

// The new buffer is allocated before the swap, so a failed allocation leaves work_ and maxFrames_
// still matching each other.
bool ProcessCore::sizeBuffers(int frames) {
  // The lower bound matters to run: with maxFrames_ at 0 its loop would never advance.
  frames = std::clamp(frames, 1, kLargestMaxFrames);
  if (frames == maxFrames_) return true;
  try {
    std::vector<double> fresh(static_cast<std::size_t>(frames) * 5, 0.0);
    work_.swap(fresh);
  } catch (const std::bad_alloc&) {
    return false;
  }
  maxFrames_ = frames;
  return true;
}

bool ProcessCore::prepare(double sampleRate, int maxFrames) {
  lock();
  // Zero or less means no size was given: the present buffers stay and that counts as success.
  const bool sized = maxFrames <= 0 || sizeBuffers(maxFrames);
  plug_.sampleRate_.store(sampleRate);
  plug_.blockSize_.store(maxFrames > 0 ? maxFrames : 0);
  // Comes after both stores, so OnReset can already read the new rate and block size.
  plug_.OnReset();
  unlock();
  return sized;
}

void ProcessCore::reset() {
  lock();
  plug_.OnReset();
  unlock();
}

void ProcessCore::applyHostValue(std::uint32_t id, double normalized) {
  // std::clamp lets NaN through, since each comparison with it is false.
  if (std::isnan(normalized)) return;
  normalized = std::clamp(normalized, 0.0, 1.0);
  if (id == kBypassParamId) {
    plug_.bypassParam_.store(normalized, std::memory_order_relaxed);
    plug_.bypassed_.store(normalized >= 0.5, std::memory_order_relaxed);
  } else if (IParam* p = plug_.GetParamById(id)) {
    p->SetNormalized(normalized);
  }
}

namespace {

// Sample conversion for 32-bit hosts, four samples per step.
void toDouble(const float* __restrict src, double* __restrict dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128 f = _mm_loadu_ps(src + i);
    _mm_storeu_pd(dst + i, _mm_cvtps_pd(f));
    // The conversion reads only the two low floats, so the high pair is moved down first.
    _mm_storeu_pd(dst + i + 2, _mm_cvtps_pd(_mm_movehl_ps(f, f)));
  }
#endif
  // Takes what is left after the steps of four: with n = 10, the last two samples.
  for (; i < n; ++i) dst[i] = src[i];
}

void toFloat(const double* __restrict src, float* __restrict dst, int n) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    __m128 lo = _mm_cvtpd_ps(_mm_loadu_pd(src + i));
    __m128 hi = _mm_cvtpd_ps(_mm_loadu_pd(src + i + 2));
    _mm_storeu_ps(dst + i, _mm_movelh_ps(lo, hi));
  }
#endif
  for (; i < n; ++i) dst[i] = static_cast<float>(src[i]);
}

}  // namespace

void ProcessCore::run(const Block& b) {
  const int frames = b.frames > 0 ? b.frames : 0;
  const int nIn = std::clamp(b.nIn, 0, kMaxChannels);
  const int nOut = std::clamp(b.nOut, 0, kMaxChannels);
  for (int c = 0; c < kMaxChannels; ++c) {
    plug_.connected_[kInput][c].store(c < nIn, std::memory_order_relaxed);
    plug_.connected_[kOutput][c].store(c < nOut, std::memory_order_relaxed);
  }

  // One allocation holds five stretches of maxFrames_: with 1024, inputs start at 0 and 1024,
  // outputs at 2048 and 3072, zeros at 4096.
  double* const workIn[2] = {work_.data(), work_.data() + maxFrames_};
  double* const workOut[2] = {work_.data() + 2 * maxFrames_, work_.data() + 3 * maxFrames_};
  double* const zeros = work_.data() + 4 * maxFrames_;
  const bool bypassed = plug_.bypassed_.load(std::memory_order_relaxed);
  const bool is64 = b.is64;

  // In-place or crossed host buffers would let an output overwrite an input
  // the block still reads (mono to stereo reads input 0 twice): copy first.
  bool aliased = false;
  // 32-bit input needs no such check: it is converted into the work buffers anyway.
  if (is64)
    for (int i = 0; i < nIn; ++i)
      for (int o = 0; o < nOut; ++o) aliased |= b.in64[i] == b.out64[o];

  int done = 0;
  // 2500 frames with maxFrames_ 1024 run as 1024, 1024 and 452. The test comes last, so a block of
  // 0 frames still makes one call with n = 0.
  do {
    const int n = std::min(frames - done, maxFrames_);
    double* ins[2];
    double* outs[2];
    for (int c = 0; c < kMaxChannels; ++c) {
      if (c >= nIn) {
        ins[c] = zeros;
      } else if (is64 && !aliased) {
        ins[c] = b.in64[c] + done;
      } else {
        ins[c] = workIn[c];
        if (is64)
          std::memcpy(workIn[c], b.in64[c] + done, sizeof(double) * static_cast<std::size_t>(n));
        else
          toDouble(b.in32[c] + done, workIn[c], n);
      }
      // A channel the host did not connect writes into a work buffer, so both output pointers stay
      // valid.
      outs[c] = is64 && c < nOut ? b.out64[c] + done : workOut[c];
    }
    if (bypassed) {
      IPlugVST3::PassThrough(ins, outs, n, nIn >= 2, true);
    } else {
      const AudioBlockScope audio;
      plug_.ProcessBlock(ins, outs, n);
    }
    if (!is64)
      for (int c = 0; c < nOut; ++c) toFloat(workOut[c], b.out32[c] + done, n);
    done += n;
  } while (done < frames);
}

}  // namespace iplug::detail
