// The per-block work every format's binding shares, so that a block runs the
// same way whichever format hosts the instance: parameter values from the
// host, the bypass, which channels carry audio, 32-bit conversion, blocks
// larger than the work buffers in pieces, and the plug-in's ProcessBlock.
//
// A binding finds the host's buffers and values in its own format's records
// and hands them over here. The configuration flag keeps a block and a
// change of the processing set-up apart: the audio thread only tries it
// (a binding that cannot take it outputs silence), everything else waits
// for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

// Channels the framework hands to ProcessBlock.
inline constexpr int kMaxChannels = 2;
// Frames of the work buffers before any processing set-up.
inline constexpr int kDefaultMaxFrames = 1024;
// Largest processing block the work buffers are sized for; bigger host
// blocks are processed in pieces.
inline constexpr int kLargestMaxFrames = 1 << 16;

class ProcessCore {
 public:
  explicit ProcessCore(IPlugVST3& plug);
  ProcessCore(const ProcessCore&) = delete;
  ProcessCore& operator=(const ProcessCore&) = delete;
  static ProcessCore& of(IPlugVST3& plug);

  // The host's buffers of one block: the first nIn input and nOut output
  // channels (at most kMaxChannels each) of the main ports, 32- or 64-bit.
  struct Block {
    int frames = 0;
    bool is64 = false;
    int nIn = 0;
    int nOut = 0;
    float* in32[kMaxChannels] = {};
    float* out32[kMaxChannels] = {};
    double* in64[kMaxChannels] = {};
    double* out64[kMaxChannels] = {};
  };

  // The configuration flag.
  bool tryLock() { return !busy_.exchange(true, std::memory_order_acquire); }
  void lock();  // spins until no block runs and no other change holds it
  void unlock() { busy_.store(false, std::memory_order_release); }

  // Processing set-up: rate and largest block; the work buffers are sized
  // for it and the plug-in resets. False when the buffers could not grow
  // (the old ones stay). Takes the flag itself; never on the audio thread.
  bool prepare(double sampleRate, int maxFrames);
  // The plug-in's OnReset while no block runs (takes the flag).
  void reset();

  // With the flag held, on the audio thread, before run: the host set
  // parameter `id` (the framework's ids, bypass included) to `normalized`.
  void applyHostValue(std::uint32_t id, double normalized);
  // With the flag held: one block through the plug-in.
  void run(const Block& b);

 private:
  bool sizeBuffers(int frames);

  IPlugVST3& plug_;
  std::atomic<bool> busy_{false};
  // Work buffers (two inputs, two outputs and a block of zeros) and their
  // frames: changed only with the flag held.
  std::vector<double> work_;
  int maxFrames_ = 0;
};

}  // namespace iplug::detail
