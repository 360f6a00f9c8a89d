// Integrated loudness (ITU-R BS.1770, EBU R128) of a file's frames, by
// Debian's libebur128. Shown beside the capture's RMS; it decides nothing.
#pragma once

#include <ebur128.h>

namespace tools {

class Loudness {
 public:
  Loudness() = default;
  ~Loudness();
  Loudness(const Loudness&) = delete;
  Loudness& operator=(const Loudness&) = delete;

  // For frames of `channels` (a mono file is one channel, as BS.1770 takes
  // it) at `sampleRate`; false when the library cannot take them.
  bool start(int channels, int sampleRate);
  void add(const double* interleaved, long long frames);
  // LUFS of everything added; NaN before start() or when no 400 ms block
  // passed the absolute gate (silence).
  double integratedLufs() const;

 private:
  ebur128_state* st_ = nullptr;
};

}  // namespace tools
