// Audio files for the subcommands, read and written through libsndfile in
// large chunks: the file I/O is the same whatever block size the plug-in or
// the meter is fed in (a block of one frame costs no system call of its own).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace tools {

class AudioReader {
 public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // Opens `path` and checks that it holds mono or stereo audio at a sample
  // rate, with at least one frame. False with a one-line reason in `why`.
  bool open(const char* path, std::string& why);
  const SF_INFO& info() const { return info_; }
  int channels() const { return info_.channels; }

  // Up to `frames` interleaved frames into `out`; returns how many, 0 at the
  // end of the file, -1 on a read error (see error()).
  long long read(double* out, long long frames);
  // Back to the first frame.
  bool rewind();
  std::string error() const;

  // What libsndfile had to correct or skip in a damaged header (a data
  // length beyond the end of the file, a chunk it gave up on), as one line;
  // empty when the header was sound.
  std::string headerTrouble() const;

 private:
  SNDFILE* f_ = nullptr;
  SF_INFO info_{};
  std::vector<double> chunk_;
  std::size_t pos_ = 0;   // next sample of chunk_ to hand out
  std::size_t have_ = 0;  // samples in chunk_
  bool failed_ = false;
};

class AudioWriter {
 public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Creates `path` as a 32-bit float WAV. False with the reason in `why`.
  bool open(const char* path, int sampleRate, int channels, std::string& why);
  // Writes `format` (SF_FORMAT_* major type, subtype and endianness) into
  // the open file `fd`, which stays open after close().
  bool openFd(int fd, int format, int sampleRate, int channels, std::string& why);
  // Queues interleaved frames; false once anything failed to be written.
  bool write(const double* interleaved, long long frames);
  // Writes what is queued and closes the file; false with the reason in
  // `why` when any write or the close failed.
  bool close(std::string& why);

 private:
  bool begin(int channels);
  bool flush();

  SNDFILE* f_ = nullptr;
  int channels_ = 0;
  std::vector<double> queue_;
  std::string error_;
};

}  // namespace tools
