// Shared pieces of the tests that load the built bundle (harness::Plugin
// from its path): the bundle, the set-up most tests use, the parameters'
// normalised values, the gain a block applied, and a sustained result to
// restore (saved states: harness_state.h).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness_plugin.h"
#include "harness_state.h"
#include "vst3host/vst3host.h"

namespace bundletest {

using namespace harness;

inline std::string bundlePath() { return LIL_BUNDLE_PATH; }

inline constexpr vst3::ParamID kTrim = 0, kSustained = 1, kPercussive = 2, kCeiling = 3, kLength = 4;
inline constexpr vst3::ParamID kBypass = 65536;
inline constexpr int kRate = 48000;

// Stereo 32-bit blocks of up to 1024 frames at 48 kHz.
inline const Processing kSetUp{kRate, 1024, false, vst3::SpeakerArr::kStereo};

// Plain value -> normalised for the five parameters (linear ranges).
inline double norm(vst3::ParamID id, double plain) {
  static const double lo[] = {-24, -30, -40, -12, 1}, hi[] = {24, -6, -10, 0, 10};
  return (plain - lo[id]) / (hi[id] - lo[id]);
}

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Runs `frames` of a constant `level` through a stereo 32-bit instance and
// returns channel 0 of the output.
inline std::vector<float> runConstant(vst3host::Instance& inst, int frames, float level,
                                      vst3::IParameterChanges* changes = nullptr, int channels = 2) {
  std::vector<float> in(static_cast<size_t>(frames), level);
  std::vector<float> o0(static_cast<size_t>(frames)), o1(static_cast<size_t>(frames));
  const float* ip[2] = {in.data(), in.data()};
  float* op[2] = {o0.data(), o1.data()};
  EXPECT_EQ(inst.process(ip, channels, op, channels, frames, changes), vst3::kResultOk);
  return o0;
}

// A record holding a sustained result at `rms` dB RMS and `peak` dBFS.
inline Record sustainedResult(float rms, float peak) {
  Record r;
  r.current = {1, 2, rms, peak, 0.5f, 6.0f};
  return r;
}

}  // namespace bundletest
