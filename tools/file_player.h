// The audio side of the subcommands that host a live instance (play, gui):
// a thread that plays a file, or silence, through an effect block by block
// at real-time pace (or faster), as a host's audio thread does, and writes
// what comes out when asked. Also the track name a host gives the effect.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "audio_file.h"
#include "vst3host/insert.h"

namespace tools {

// Tells every instance of the effect its track's name through the channel
// context, as a host does; nothing without a name.
void nameTrack(vst3host::Insert& fx, const char* name);

class FilePlayer {
 public:
  static constexpr int kBlock = 512;
  static constexpr int kSilenceRate = 48000;

  struct Pace {
    bool loop = false;       // from the start again at the end
    long long frames = -1;   // stop after this many frames; -1: no limit
    double speed = 1;        // times real time; 0: as fast as it goes
    // Plays until stop(), as a host's audio thread runs: a read error gives
    // way to silence and a block that fails to process is noted, neither
    // ends playing.
    bool untilStopped = false;
    AudioWriter* out = nullptr;  // what comes out, interleaved
  };

  FilePlayer() = default;
  ~FilePlayer() { stop(); }
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

  // Opens IN (null: silence); false with the reason in `why`.
  bool open(const char* path, std::string& why);
  int sampleRate() const { return rate_; }
  // The file's channels; 0 for silence (the effect's own).
  int channels() const { return file_ ? reader_.channels() : 0; }

  // Starts the thread; the effect must be processing (fx.start()) with the
  // file's rate and channels.
  void start(vst3host::Insert& fx, const Pace& pace);
  // Ends the thread (processing stays on).
  void stop();
  // The file ended (or the frame limit came, or processing failed).
  bool done() const { return done_.load(); }
  // A block failed to process, or the file to read or OUT to be written.
  // Read after stop().
  bool failed() const { return failed_; }
  long long frames() const { return frames_; }

 private:
  void run(vst3host::Insert& fx, Pace pace);

  AudioReader reader_;
  bool file_ = false;
  int rate_ = kSilenceRate;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  bool failed_ = false;
  long long frames_ = 0;
  std::thread thread_;
};

}  // namespace tools
