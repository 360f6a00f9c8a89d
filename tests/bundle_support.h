// Shared pieces of the tests that load the built bundle through vst3host: the
// bundle path, a loaded instance set up as a host sets it up, chunk building
// and the gain a block applied.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vst3host/vst3host.h"

namespace bundletest {

inline const char* bundlePath() { return LIL_BUNDLE_PATH; }

// The instances of this test process join a registry segment of its own
// (removed at exit), never the machine's real one.
inline void useOwnSegment() {
  static const bool done = [] {
    static const std::string name = "lil_bundletest_" + std::to_string(::getpid());
    ::setenv("LEVELSINLINE_SEGMENT", name.c_str(), 1);
    std::atexit([] { ::shm_unlink(("/" + name).c_str()); });
    return true;
  }();
  (void)done;
}
// Before any test of the process loads the bundle.
inline const bool kOwnSegment = (useOwnSegment(), true);

inline constexpr vst3::ParamID kTrim = 0, kSustained = 1, kPercussive = 2, kCeiling = 3, kLength = 4;
inline constexpr vst3::ParamID kBypass = 65536;
inline constexpr int kRate = 48000;

// Plain value -> normalised for the five parameters (linear ranges).
inline double norm(vst3::ParamID id, double plain) {
  static const double lo[] = {-24, -30, -40, -12, 1}, hi[] = {24, -6, -10, 0, 10};
  return (plain - lo[id]) / (hi[id] - lo[id]);
}

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// The module, a host context, a recording handler and one instance.
struct Loaded {
  std::unique_ptr<vst3host::Module> module;
  vst3::Ptr<vst3host::HostContext> host;
  vst3host::RecordingHandler handler;
  std::unique_ptr<vst3host::Instance> inst;

  // Loads and creates; `setup` also sets up processing (rate 48 kHz, the
  // given block and sample size), the arrangement and the buses, and starts.
  explicit Loaded(bool setup = true, bool float64 = false, int maxBlock = 1024,
                  vst3::SpeakerArrangement arr = vst3::SpeakerArr::kStereo, bool runLoop = false) {
    std::string error;
    module = vst3host::Module::load(bundlePath(), error);
    if (!module) {
      ADD_FAILURE() << error;
      return;
    }
    host = vst3host::HostContext::make(runLoop);
    inst = vst3host::Instance::create(*module, *host.get(), error);
    if (!inst) {
      ADD_FAILURE() << error;
      return;
    }
    inst->setComponentHandler(&handler);
    if (setup) prepare(float64, maxBlock, arr);
  }
  ~Loaded() {
    inst.reset();
    module.reset();
    host.reset();
  }
  bool ok() const { return inst != nullptr; }

  void prepare(bool float64, int maxBlock, vst3::SpeakerArrangement arr) {
    ASSERT_EQ(inst->setupProcessing(kRate, maxBlock, float64), vst3::kResultOk);
    inst->setBusArrangements(arr, arr);
    inst->activateMainBuses(true);
    ASSERT_TRUE(inst->start());
  }

  std::vector<unsigned char> state() {
    std::vector<unsigned char> s;
    EXPECT_TRUE(inst->getState(s));
    return s;
  }
};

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

// Little-endian chunk writer for crafted states.
struct Chunk {
  std::vector<unsigned char> b;
  Chunk& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  Chunk& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Chunk& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Chunk& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    return *this;
  }
  Chunk& bytes(const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
};

inline constexpr uint32_t kMarker = 0x4C564C53;  // 'LVLS'
inline constexpr uint32_t kSts1 = 0x53545331;    // 'STS1'

struct Result {
  uint32_t valid = 0;
  int32_t heard = 0;
  float rms = 0, peak = 0, density = 0, spread = 0;
};

struct Record {
  int32_t mode = 0;
  Result current, previous;
  int32_t hasPrevious = 0;
  char name[40] = {};
  int32_t locked = 0;
};

inline void appendResult(Chunk& c, const Result& r) {
  c.u32(r.valid).i32(r.heard).f32(r.rms).f32(r.peak).f32(r.density).f32(r.spread);
}

// The 100-byte state record, cut to `length` bytes (100 = whole).
inline std::vector<unsigned char> recordBytes(const Record& r, size_t length = 100) {
  Chunk c;
  c.i32(r.mode);
  appendResult(c, r.current);
  appendResult(c, r.previous);
  c.i32(r.hasPrevious).bytes(r.name, 40).i32(r.locked);
  c.b.resize(length);
  return c.b;
}

// A whole component state: marker, version, the parameter values, marker,
// editor size, one STS1 record, and the bypass word (unless `bypass` < 0).
inline std::vector<unsigned char> componentState(const std::vector<double>& params, const Record& rec,
                                                 int32_t width = 720, int32_t height = 440, int32_t bypass = 0) {
  Chunk c;
  c.u32(kMarker).i32(1);
  for (double p : params) c.f64(p);
  c.u32(kMarker).i32(width).i32(height).u32(kSts1).u32(100);
  auto r = recordBytes(rec);
  c.bytes(r.data(), r.size());
  if (bypass >= 0) c.u32(static_cast<uint32_t>(bypass));
  return c.b;
}

inline const std::vector<double> kDefaults = {0, -18, -25, -1, 4};

// A sustained result at `rms` dB RMS and `peak` dBFS.
inline Record sustainedResult(float rms, float peak) {
  Record r;
  r.current = {1, 2, rms, peak, 0.5f, 6.0f};
  return r;
}

template <class T>
T readLE(const std::vector<unsigned char>& b, size_t at) {
  T v{};
  if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}

}  // namespace bundletest
