// A LevelsInLine instance made in process and driven as a host drives it
// (harness::Plugin): set up for stereo blocks of 32- or 64-bit samples, fed
// blocks of a sine or a constant, given exact results through a restored
// state, and read back through its snapshot and its saved state. Its wall
// clock is the test's (testClock), which stands still unless a test moves it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "harness_plugin.h"
#include "harness_state.h"
#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "plugin/LevelsInLine.h"
#include "vst3host/param_changes.h"

namespace plugtest {

inline constexpr double kPi = 3.14159265358979323846;

// The wall clock of the instances made here, in whole seconds: the real time
// when the process first reads it, then only where a test moves it.
struct TestClock {
  static long long& now() {
    static long long t = static_cast<long long>(std::time(nullptr));
    return t;
  }
  static long long read() { return now(); }
  static void advance(long long seconds) { now() += seconds; }
};

// A new instance of the plug-in, as the framework's factory makes it, on the
// test's clock; the caller owns it until a host adopts it.
inline LevelsInLine* makeInstance() {
  harness::processSegment();
  auto* p = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
  p->useWallClock(TestClock::read);
  return p;
}

// Owns one instance for the life of a test, set up for stereo blocks of up
// to maxBlock frames at `rate` (0: a host that gives no rate), with 64-bit
// samples unless `float64` is false. The host side owns the instance: it
// goes with it.
class Instance {
 public:
  explicit Instance(int maxBlock = 512, bool float64 = true, double rate = 48000)
      : plug(makeInstance()),
        subject(&iplug::detail::Binding::of(*plug).component, nullptr,
                harness::Processing{rate, maxBlock, float64}),
        maxBlock_(maxBlock),
        float64_(float64) {
    for (int c = 0; c < 2; ++c) {
      in64[c].assign(maxBlock, 0.0);
      out64[c].assign(maxBlock, 0.0);
      in32[c].assign(maxBlock, 0.0f);
      out32[c].assign(maxBlock, 0.0f);
    }
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  LevelsInLine* operator->() const { return plug; }
  LevelsInLine& operator*() const { return *plug; }

  // The host sets processing up again (the instance prepares anew).
  void setup() { subject.prepare(harness::Processing{rate_(), maxBlock_, float64_}); }

  // One block of `frames` from the host buffers; `changes` may be null.
  vst3::tresult process(int frames, vst3::IParameterChanges* changes = nullptr) {
    if (float64_) {
      const double* in[2] = {in64[0].data(), in64[1].data()};
      double* out[2] = {out64[0].data(), out64[1].data()};
      return subject->process(in, inChannels, out, outChannels, frames, changes);
    }
    const float* in[2] = {in32[0].data(), in32[1].data()};
    float* out[2] = {out32[0].data(), out32[1].data()};
    return subject->process(in, inChannels, out, outChannels, frames, changes);
  }

  // One block of a sine of amplitude `amp` (1 kHz) on both inputs; returns
  // the output of channel 0 (64-bit set-up).
  const std::vector<double>& block(double amp, int frames = -1) {
    if (frames < 0) frames = maxBlock_;
    for (int i = 0; i < frames; ++i) {
      const double x = amp * std::sin(2 * kPi * 1000.0 * double(phase_ + i) / 48000.0);
      in64[0][i] = x;
      in64[1][i] = x;
    }
    phase_ += frames;
    process(frames);
    return out64[0];
  }

  // Blocks of constant `x` until `seconds` have passed; returns the final
  // output / input ratio.
  double settle(double seconds, double x = 0.25) {
    const int n = int(seconds * 48000.0 / maxBlock_) + 1;
    for (int b = 0; b < n; ++b) constant(x);
    return out64[0][maxBlock_ - 1] / x;
  }

  // One block of the constant `x`; returns the output gain of its last frame.
  double constant(double x, int frames = -1) {
    if (frames < 0) frames = maxBlock_;
    for (int i = 0; i < frames; ++i) in64[0][i] = in64[1][i] = x;
    process(frames);
    return out64[0][frames - 1] / x;
  }

  // Plays a sine while a capture runs, until it ends (the analysis handed
  // over, or cancelled) or `maxSeconds` pass; true when it ended. Returns at
  // once when no capture is requested.
  bool playUntilCaptureEnds(double amp, double maxSeconds = 3) {
    const int n = int(maxSeconds * 48000.0 / maxBlock_) + 1;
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

  // The recording component handler, attached on first use.
  vst3host::RecordingHandler& handler() { return subject.handler(); }
  // The idle step, as the framework runs it: under the UI lock, its host
  // calls made once the lock is released.
  void idle() {
    auto ui = plug->LockUI();
    plug->OnIdle();
  }
  // Runs the idle step; true when it told the host that the project changed.
  bool idleTellsHost() {
    vst3host::RecordingHandler& h = handler();
    const int before = h.count(vst3host::HandlerEvent::SetDirty);
    idle();
    return h.count(vst3host::HandlerEvent::SetDirty) > before;
  }

  vst3::tresult setState(const std::vector<unsigned char>& bytes) { return subject->setState(bytes); }
  std::vector<unsigned char> getState() { return subject.state(); }

  // Channels of the host's buses in the next process call.
  int inChannels = 2;
  int outChannels = 2;
  std::vector<double> in64[2], out64[2];
  std::vector<float> in32[2], out32[2];
  LevelsInLine* plug;
  harness::Plugin subject;  // after plug: adopts it, and takes it when it goes

 private:
  double rate_() const { return plug->GetSampleRate(); }
  int maxBlock_;
  bool float64_;
  long long phase_ = 0;
};

// ---- saved state ----

// A chunk for SerializeState's reader.
inline iplug::IByteChunk chunk(const harness::Bytes& bytes) {
  iplug::IByteChunk c;
  if (!bytes.empty()) c.PutBytes(bytes.data(), int(bytes.size()));
  return c;
}

inline std::vector<double> paramsOf(const LevelsInLine& p) {
  std::vector<double> v;
  for (int i = 0; i < kNumParams; ++i) v.push_back(p.GetParam(i)->Value());
  return v;
}

// The state record the instance saves now (an analysis waiting for its
// commit on an unlocked instance shows as its current result).
inline harness::Record recordOf(const LevelsInLine& p) {
  iplug::IByteChunk c;
  if (!p.SerializeState(c) || c.Size() < int(harness::kChunkBytes)) return {};
  return harness::recordAt(harness::Bytes(c.GetData(), c.GetData() + c.Size()), c.Size() - harness::kRecordBytes);
}

// Gives the instance exactly this result (and mode) through a state restore,
// keeping its parameter values.
inline bool restoreResult(LevelsInLine& p, const harness::Result& current, int32_t mode = 0,
                          const harness::Result* previous = nullptr) {
  harness::Record rec;
  rec.mode = mode;
  rec.current = current;
  if (previous) {
    rec.previous = *previous;
    rec.hasPrevious = 1;
  }
  return p.UnserializeState(chunk(harness::chunkOf(paramsOf(p), rec).bytes), 0) == int(harness::kChunkBytes);
}

using harness::stored;

}  // namespace plugtest
