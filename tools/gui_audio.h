// The audio side of `levelsinline gui`: a thread that plays a file through
// the plug-in at real-time pace, looping, or silence without a file, block by
// block as a host's audio thread does.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "audio_file.h"
#include "vst3host/instance.h"

namespace tools {

class GuiAudio {
 public:
  static constexpr int kBlock = 512;
  static constexpr int kSilenceRate = 48000;

  GuiAudio() = default;
  ~GuiAudio() { stop(); }
  GuiAudio(const GuiAudio&) = delete;
  GuiAudio& operator=(const GuiAudio&) = delete;

  // Opens IN (null: silence); false with the reason in `why`.
  bool open(const char* path, std::string& why);
  int sampleRate() const { return rate_; }
  int channels() const { return channels_; }

  // Sets the instance up for the file's rate and channels (32-bit samples)
  // and starts the thread; false when the plug-in refuses.
  bool start(vst3host::Instance& inst);
  // Ends the thread, then switches processing off (on the caller's thread).
  void stop();

 private:
  void run(vst3host::Instance& inst);

  AudioReader reader_;
  bool haveFile_ = false;
  int rate_ = kSilenceRate;
  int channels_ = 2;
  vst3host::Instance* inst_ = nullptr;  // while started
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tools
