// Floating-point mode for one audio block: denormals flushed to zero (inputs
// and results) and every exception masked, restored when the block ends.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class ScopedFpMode {
 public:
#if defined(__SSE__) || defined(__x86_64__)
  // FZ (0x8000), DAZ (0x0040) and the six exception masks (0x1F80).
  static constexpr unsigned kBits = 0x9FC0;
  ScopedFpMode() : saved(_mm_getcsr()) {
    if ((saved & kBits) != kBits) _mm_setcsr(saved | kBits);
  }
  ~ScopedFpMode() {
    if ((saved & kBits) != kBits) _mm_setcsr(saved);
  }

 private:
  unsigned saved;
#endif
 public:
  ScopedFpMode(const ScopedFpMode&) = delete;
  ScopedFpMode& operator=(const ScopedFpMode&) = delete;
};
