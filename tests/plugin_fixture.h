// A LevelsInLine instance driven directly, without a host, through its own
// operations: created through the framework's factory hook, set up for
// processing, fed blocks of a sine or a constant, given exact results through
// a restored state, and read back through its snapshot and its saved state.
// Each test process gives its instances a registry segment of its own
// (removed at exit), so they never meet a user's instances.
#pragma once

#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "plugin/LevelsInLine.h"
#include "plugin/SegmentName.h"
#include "vst3host/component_handler.h"
#include "vst3host/instance.h"
#include "vst3host/memory_stream.h"
#include "vst3host/param_changes.h"

namespace plugtest {

inline constexpr double kPi = 3.14159265358979323846;

// The registry segment of this test process.
inline const std::string& testSegment() {
  static const std::string name = [] {
    std::string n = "lil_plugtest_" + std::to_string(::getpid());
    ::setenv(levelsinline::kSegmentEnv, n.c_str(), 1);
    static std::string forExit = n;
    std::atexit([] { boost::interprocess::shared_memory_object::remove(forExit.c_str()); });
    return n;
  }();
  return name;
}

inline LevelsInLine* makeInstance() {
  testSegment();
  return static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
}

// Owns one instance for the life of a test. Without a host's processing
// set-up the framework reports no sample rate, which the instance treats as
// 48 kHz.
class Instance {
 public:
  explicit Instance(int maxBlock = 512) : maxBlock_(maxBlock) {
    plug = makeInstance();
    setup();
    in_.assign(2, std::vector<double>(maxBlock, 0.0));
    out_.assign(2, std::vector<double>(maxBlock, 0.0));
  }
  ~Instance() {
    if (handler_) iplug::detail::Binding::of(*plug).controller.setComponentHandler(nullptr);
    delete plug;
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  LevelsInLine* operator->() const { return plug; }
  LevelsInLine& operator*() const { return *plug; }

  // What the framework does after the host sets up processing.
  void setup() { plug->OnReset(); }

  // One block of a sine of amplitude `amp` (1 kHz) on both inputs; returns
  // the output of channel 0.
  const std::vector<double>& block(double amp, int frames = -1) {
    if (frames < 0) frames = maxBlock_;
    for (int i = 0; i < frames; ++i) {
      const double x = amp * std::sin(2 * kPi * 1000.0 * double(phase_ + i) / rate_);
      in_[0][i] = x;
      in_[1][i] = x;
    }
    phase_ += frames;
    double* ins[2] = {in_[0].data(), in_[1].data()};
    double* outs[2] = {out_[0].data(), out_[1].data()};
    plug->ProcessBlock(ins, outs, frames);
    return out_[0];
  }

  // Blocks of constant `x` until `seconds` have passed; returns the final
  // output / input ratio.
  double settle(double seconds, double x = 0.25) {
    const int n = int(seconds * rate_ / maxBlock_) + 1;
    for (int b = 0; b < n; ++b) constant(x);
    return out_[0][maxBlock_ - 1] / x;
  }

  // One block of the constant `x`; returns the output gain of its last frame.
  double constant(double x, int frames = -1) {
    if (frames < 0) frames = maxBlock_;
    for (int i = 0; i < frames; ++i) in_[0][i] = in_[1][i] = x;
    double* ins[2] = {in_[0].data(), in_[1].data()};
    double* outs[2] = {out_[0].data(), out_[1].data()};
    plug->ProcessBlock(ins, outs, frames);
    return out_[0][frames - 1] / x;
  }

  // Plays a sine while a capture runs, until it ends (the analysis handed
  // over, or cancelled) or `maxSeconds` pass; true when it ended. Returns at
  // once when no capture is requested.
  bool playUntilCaptureEnds(double amp, double maxSeconds = 3) {
    const int n = int(maxSeconds * rate_ / maxBlock_) + 1;
    for (int b = 0; b < n; ++b) {
      if (plug->snapshot().capture == 0) return true;
      block(amp);
    }
    return plug->snapshot().capture == 0;
  }

  // A capture of a sine (`seconds` of sound), finished and handed over but
  // not committed: the next idle step commits it.
  bool captureSine(double amp, double seconds = 1) {
    plug->GetParam(kCaptureLength)->Set(seconds);
    plug->requestCapture();
    if (plug->snapshot().capture != 1) return false;
    return playUntilCaptureEnds(amp, seconds + 2);
  }

  // A recording component handler, attached on first use.
  vst3host::RecordingHandler& handler() {
    if (!handler_) {
      handler_ = true;
      iplug::detail::Binding::of(*plug).controller.setComponentHandler(&recorder_);
    }
    return recorder_;
  }
  // Runs the idle step; true when it told the host that the project changed.
  bool idleTellsHost() {
    vst3host::RecordingHandler& h = handler();
    const int before = h.count(vst3host::HandlerEvent::SetDirty);
    plug->OnIdle();
    return h.count(vst3host::HandlerEvent::SetDirty) > before;
  }

  LevelsInLine* plug = nullptr;

 private:
  double rate_ = 48000;
  int maxBlock_;
  long long phase_ = 0;
  bool handler_ = false;
  vst3host::RecordingHandler recorder_;
  std::vector<std::vector<double>> in_, out_;
};

// ---- saved state ----

inline constexpr uint32_t kMarker = 0x4C564C53;
inline constexpr uint32_t kStateTag = 0x53545331;

// Little-endian chunk builder for crafted saved states.
struct ChunkBuilder {
  std::vector<uint8_t> bytes;
  ChunkBuilder& u32(uint32_t v) { return raw(&v, 4); }
  ChunkBuilder& i32(int32_t v) { return raw(&v, 4); }
  ChunkBuilder& f64(double v) { return raw(&v, 8); }
  ChunkBuilder& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  iplug::IByteChunk chunk() const {
    iplug::IByteChunk c;
    if (!bytes.empty()) c.PutBytes(bytes.data(), int(bytes.size()));
    return c;
  }
};

// The 100-byte state record.
struct StateRecord {
  int32_t mode = 0;
  levelsinline::StoredResult current{};
  levelsinline::StoredResult previous{};
  int32_t hasPrevious = 0;
  char userName[40] = {};
  int32_t isLocked = 0;
};
static_assert(sizeof(StateRecord) == 100);

inline levelsinline::StoredResult stored(float rms, float peak, int32_t heard = 2) {
  levelsinline::StoredResult r{};
  r.valid = 1;
  r.heard = heard;
  r.rmsDb = rms;
  r.peakDb = peak;
  r.density = heard == 1 ? 0.3f : 0.9f;
  r.spreadDb = heard == 1 ? 15 : 3;
  return r;
}

inline std::vector<double> defaultParams() {
  std::vector<double> v;
  for (const auto& d : levelsinline::kParamDefs) v.push_back(d.def);
  return v;
}

inline std::vector<double> paramsOf(const LevelsInLine& p) {
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back(p.GetParam(i)->Value());
  return v;
}

// A whole chunk as this version writes it, with the given values and record.
inline ChunkBuilder chunkOf(const std::vector<double>& params, const StateRecord& rec, int32_t w = 720,
                            int32_t h = 440, uint32_t recordLen = 100) {
  ChunkBuilder b;
  b.u32(kMarker).i32(1);
  for (double v : params) b.f64(v);
  b.u32(kMarker).i32(w).i32(h).u32(kStateTag).u32(recordLen);
  b.raw(&rec, recordLen < 100 ? recordLen : 100);
  return b;
}

// The state record the instance saves now (an analysis waiting for its
// commit on an unlocked instance shows as its current result).
inline StateRecord recordOf(const LevelsInLine& p) {
  iplug::IByteChunk c;
  StateRecord r;
  if (!p.SerializeState(c) || c.Size() < 168) return r;
  std::memcpy(&r, c.GetData() + c.Size() - 100, 100);
  return r;
}

// Gives the instance exactly this result (and mode) through a state restore,
// keeping its parameter values.
inline bool restoreResult(LevelsInLine& p, const levelsinline::StoredResult& current, int32_t mode = 0,
                          const levelsinline::StoredResult* previous = nullptr) {
  StateRecord rec;
  rec.mode = mode;
  rec.current = current;
  if (previous) {
    rec.previous = *previous;
    rec.hasPrevious = 1;
  }
  return p.UnserializeState(chunkOf(paramsOf(p), rec).chunk(), 0) == 168;
}

// ---- the framework's processor ----

// An instance driven through its VST 3 face by vst3host, as a host drives it,
// set up for stereo blocks of up to maxFrames at 48 kHz with 32- or 64-bit
// samples. The host side owns the instance: it goes with the driver.
class Vst3Driver {
 public:
  Vst3Driver(int maxFrames, bool float64) : float64_(float64), host_(vst3host::HostContext::make(false)) {
    plug = makeInstance();
    std::string error;
    host = vst3host::Instance::adopt(&iplug::detail::Binding::of(*plug).component, *host_.get(), error);
    host->setupProcessing(48000.0, maxFrames, float64);
    host->start();
    for (int c = 0; c < 2; ++c) {
      in64[c].assign(maxFrames, 0.0);
      out64[c].assign(maxFrames, 0.0);
      in32[c].assign(maxFrames, 0.0f);
      out32[c].assign(maxFrames, 0.0f);
    }
  }
  Vst3Driver(const Vst3Driver&) = delete;
  Vst3Driver& operator=(const Vst3Driver&) = delete;

  // One block of `frames` from the host buffers; `changes` may be null.
  vst3::tresult process(int frames, vst3::IParameterChanges* changes = nullptr) {
    if (float64_) {
      const double* in[2] = {in64[0].data(), in64[1].data()};
      double* out[2] = {out64[0].data(), out64[1].data()};
      return host->process(in, inChannels, out, outChannels, frames, changes);
    }
    const float* in[2] = {in32[0].data(), in32[1].data()};
    float* out[2] = {out32[0].data(), out32[1].data()};
    return host->process(in, inChannels, out, outChannels, frames, changes);
  }

  vst3::tresult setState(const std::vector<unsigned char>& bytes) { return host->setState(bytes); }
  std::vector<unsigned char> getState() {
    std::vector<unsigned char> s;
    host->getState(s);
    return s;
  }

  // Channels of the host's buses in the next process call.
  int inChannels = 2;
  int outChannels = 2;
  LevelsInLine* plug = nullptr;
  std::vector<double> in64[2], out64[2];
  std::vector<float> in32[2], out32[2];

 private:
  bool float64_;
  vst3::Ptr<vst3host::HostContext> host_;

 public:
  std::unique_ptr<vst3host::Instance> host;  // declared last: goes first, taking the instance with it
};

}  // namespace plugtest
