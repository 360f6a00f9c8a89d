// A LevelsInLine instance driven directly, without a host: created through
// the framework's factory hook, set up for processing, fed blocks of a sine,
// and helpers to hand it a finished analysis or a saved chunk. Every instance
// opens the machine's real registry segment, as in a host.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"
#include "plugin/LevelsInLine.h"

namespace plugtest {

inline constexpr double kPi = 3.14159265358979323846;

// Owns one instance for the life of a test. Without a host's processing
// set-up the framework reports no sample rate, which the instance treats as
// 48 kHz.
class Instance {
 public:
  explicit Instance(int maxBlock = 512) : maxBlock_(maxBlock) {
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    setup();
    in_.assign(2, std::vector<double>(maxBlock, 0.0));
    out_.assign(2, std::vector<double>(maxBlock, 0.0));
  }
  ~Instance() { delete plug; }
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
    lastFrames_ = frames;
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

  // Plays a sine until the running capture has handed its analysis over (or
  // `maxSeconds` pass); true when an analysis is pending.
  bool playUntilPending(double amp, double maxSeconds = 3) {
    const int n = int(maxSeconds * rate_ / maxBlock_) + 1;
    for (int b = 0; b < n; ++b) {
      block(amp);
      if (plug->pendingReady.load()) return true;
    }
    return false;
  }

  // A one-second capture of a sine, committed at the next idle step.
  bool captureSine(double amp) {
    plug->GetParam(kCaptureLength)->Set(1.0);
    plug->requestCapture();
    if (!playUntilPending(amp)) return false;
    plug->OnIdle();
    return true;
  }

  LevelsInLine* plug = nullptr;

 private:
  double rate_ = 48000;
  int maxBlock_;
  long long phase_ = 0;
  int lastFrames_ = 0;
  std::vector<std::vector<double>> in_, out_;
};

// Puts a finished analysis into the hand-off as the audio thread would.
inline void handOver(LevelsInLine& p, double rmsDb, double peakDb, vuvir::Mode heard, uint64_t batch = 0) {
  std::lock_guard<std::mutex> lock(p.pendingMutex);
  vuvir::Analysis a;
  a.valid = true;
  a.rmsDb = rmsDb;
  a.peakDb = peakDb;
  a.crestDb = peakDb - rmsDb;
  a.density = heard == vuvir::Mode::Percussive ? 0.3 : 0.9;
  a.spreadDb = heard == vuvir::Mode::Percussive ? 15 : 3;
  a.heard = heard;
  a.stagedAs = heard;
  p.pending = a;
  p.pendingBatch = batch;
  p.pendingReady.store(true);
}

// Commits a result as if a capture had finished and the idle step ran.
inline void commitResult(LevelsInLine& p, double rmsDb, double peakDb,
                         vuvir::Mode heard = vuvir::Mode::Sustained) {
  handOver(p, rmsDb, peakDb, heard);
  p.commitPending();
}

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
    c.PutBytes(bytes.data(), int(bytes.size()));
    return c;
  }
};

inline constexpr uint32_t kMarker = 0x4C564C53;
inline constexpr uint32_t kStateTag = 0x53545331;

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
  r.density = 0.9f;
  r.spreadDb = 3;
  return r;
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

inline std::vector<double> defaultParams() { return {0, -18, -25, -1, 4}; }

}  // namespace plugtest
