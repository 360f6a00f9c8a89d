// levelsinline demo: writes two short recordings that show both decisions,
// drum-like hits (percussive) and a held tone (sustained).
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "cli.h"
#include "options.h"

namespace tools {

namespace {

// The synthesis and the header that write() fills in both use this rate, so pitch and tempo stay
// right if it changes. It should stay a multiple of 4, because drums() takes a quarter of it as a
// whole number of frames.
constexpr int kRate = 48000;
constexpr int kSeconds = 8;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Deterministic noise in -1..1, so the files are the same on every machine.
struct Noise {
  uint32_t s = 0x12345678u;
  double next() {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. The shift below keeps
    // the upper 24 bits, 0 to 16777215, so the result runs from exactly -1 to just under 1.
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
  }
};

// Eighth notes at 120 bpm: kick on beats 1 and 3, snare on 2 and 4, hi-hat
// on every eighth. Stereo: the hi-hat sits a little to the right.
std::vector<double> drums() {
  const long frames = static_cast<long>(kRate) * kSeconds;
  std::vector<double> out(static_cast<size_t>(frames) * 2, 0.0);
  Noise noise;
  // 48000 / 4 = 12000 frames, or 0.25 s, which gives 32 steps in 8 seconds.
  const long eighth = kRate / 4;
  for (long start = 0; start < frames; start += eighth) {
    const long step = start / eighth;
    // Steps count eighths, so a bar is 8 steps: steps 0 and 4 are beats 1 and 3 (kick), steps 2
    // and 6 are beats 2 and 4 (snare). Odd steps carry the hi-hat alone.
    const bool kick = step % 4 == 0, snare = step % 4 == 2;
    double phase = 0;
    for (long i = 0; i < eighth && start + i < frames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double l = 0, r = 0;
      if (kick) {
        const double hz = 50 + 90 * std::exp(-t / 0.03);  // pitch drop
        // The frequency falls from 140 Hz towards 50 Hz, so the phase is summed frame by frame;
        // sin(2 pi hz t) with a changing hz would give a different pitch curve. It restarts at 0
        // for each step.
        phase += kTwoPi * hz / kRate;
        const double k = 0.8 * std::exp(-t / 0.09) * std::sin(phase);
        l += k;
        r += k;
      }
      if (snare) {
        const double s = 0.45 * std::exp(-t / 0.06) * noise.next() +
                         0.2 * std::exp(-t / 0.04) * std::sin(kTwoPi * 190 * t);
        l += s;
        r += s;
      }
      // On snare steps this is the second draw from the generator in the same frame. Adding,
      // removing or reordering draws changes all noise after that point, and so the file.
      const double h = 0.12 * std::exp(-t / 0.015) * noise.next();
      l += 0.7 * h;
      r += h;
      out[static_cast<size_t>(start + i) * 2] = l;
      out[static_cast<size_t>(start + i) * 2 + 1] = r;
    }
  }
  return out;
}

// A held note on 220 Hz with a few harmonics, 5 Hz vibrato and a slow swell.
std::vector<double> tone() {
  const long frames = static_cast<long>(kRate) * kSeconds;
  std::vector<double> out(static_cast<size_t>(frames));
  double phase = 0;
  for (long i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double hz = 220 * (1 + 0.006 * std::sin(kTwoPi * 5 * t));
    // Vibrato swings the pitch between 218.68 and 221.32 Hz. The harmonics below use multiples of
    // this one summed phase, so they follow it exactly.
    phase += kTwoPi * hz / kRate;
    const double attack = std::min(1.0, t / 0.08);
    // Stays at 1 until 7.8 s, then falls linearly to almost 0 at the last frame, so the recording
    // ends without a click.
    const double release = std::min(1.0, (kSeconds - t) / 0.2);
    const double swell = 0.8 + 0.2 * std::sin(kTwoPi * 0.25 * t);
    const double wave = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase) +
                        0.12 * std::sin(4 * phase);
    // The harmonic weights sum to 1.87 and the other factors are at most 1, so the peak stays
    // below 0.22 * 1.87 = 0.41, well clear of full scale.
    out[static_cast<size_t>(i)] = 0.22 * attack * release * swell * wave;
  }
  return out;
}

bool write(const std::string& path, const std::vector<double>& interleaved, int channels) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // libsndfile counts frames, not samples: the drums hold 768000 values in 2 channels, hence
  // 384000 frames.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool ok = sf_writef_double(f, interleaved.data(), frames) == frames;
  // The close comes first in the condition so that the file is closed after a short write too; a
  // failing close also makes the result false.
  return sf_close(f) == 0 && ok;
}

}  // namespace

int runDemo(int argc, char** argv) {
  const char* dir = nullptr;
  const Syntax syntax{"demo",
                      "usage: levelsinline demo DIR\n"
                      "\n"
                      "Writes two 8-second 48 kHz recordings into DIR (created if missing):\n"
                      "  drums.wav  stereo drum-like hits: kick, snare and hi-hat at 120 bpm\n"
                      "  tone.wav   mono held tone with slow vibrato and a gentle swell\n"
                      "Each is long enough for a default 4 s capture; try\n"
                      "'levelsinline analyze DIR/drums.wav'.\n",
                      {},
                      "",
                      {{"DIR", &dir}},
                      1};
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;
  // Creates only the last path component; a missing parent is an error. EEXIST is also what a
  // plain file of that name gives, and then opening the first recording fails instead.
  if (mkdir(dir, 0777) != 0 && errno != EEXIST)
    return badInput("demo: cannot create '%s': %s", dir, std::strerror(errno));

  const std::string base = std::string(dir) + "/";
  const struct {
    const char* name;
    std::vector<double> data;
    int channels;
  } files[] = {{"drums.wav", drums(), 2}, {"tone.wav", tone(), 1}};
  // Stops at the first failure, so drums.wav can remain when tone.wav fails. A path is printed
  // only once its file is closed successfully.
  for (const auto& f : files) {
    if (!write(base + f.name, f.data, f.channels))
      return badInput("demo: cannot write '%s%s': %s", base.c_str(), f.name, sf_strerror(nullptr));
    std::printf("%s%s\n", base.c_str(), f.name);
  }
  return 0;
}

}  // namespace tools
