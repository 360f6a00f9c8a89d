#include "audio_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tools {

namespace {

// Frames per read or write call to libsndfile.
constexpr long long kChunkFrames = 65536;

// libsndfile keeps the reason an open failed in one global: files opened on
// several threads (stage) take turns.
std::mutex opening;

}  // namespace

AudioReader::~AudioReader() {
  if (f_) sf_close(f_);
}

bool AudioReader::open(const char* path, std::string& why) {
  {
    const std::lock_guard<std::mutex> lock(opening);
    f_ = sf_open(path, SFM_READ, &info_);
    if (!f_) {
      why = std::string("cannot read '") + path + "': " + sf_strerror(nullptr);
      return false;
    }
  }
  if (info_.channels < 1 || info_.channels > 2) {
    why = "'" + std::string(path) + "' has " + std::to_string(info_.channels) +
          " channels; only mono and stereo are supported";
    return false;
  }
  if (info_.samplerate <= 0) {
    why = "'" + std::string(path) + "' has no valid sample rate";
    return false;
  }
  if (info_.frames <= 0) {
    why = "'" + std::string(path) + "' holds no audio";
    return false;
  }
  chunk_.resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(info_.channels));
  return true;
}

long long AudioReader::read(double* out, long long frames) {
  const auto nch = static_cast<std::size_t>(info_.channels);
  long long done = 0;
  while (done < frames) {
    if (pos_ == have_) {
      // A read error ends the data: what came before it is still handed
      // out, and the next call reports the error.
      if (failed_) return done > 0 ? done : -1;
      const sf_count_t got = sf_readf_double(f_, chunk_.data(), kChunkFrames);
      if (got < 0 || sf_error(f_) != SF_ERR_NO_ERROR) failed_ = true;
      if (got <= 0) return done > 0 || !failed_ ? done : -1;
      pos_ = 0;
      have_ = static_cast<std::size_t>(got) * nch;
    }
    const std::size_t take =
        std::min(static_cast<std::size_t>(frames - done) * nch, have_ - pos_);
    std::memcpy(out + static_cast<std::size_t>(done) * nch, chunk_.data() + pos_, take * sizeof(double));
    pos_ += take;
    done += static_cast<long long>(take / nch);
  }
  return done;
}

bool AudioReader::rewind() {
  pos_ = have_ = 0;
  return sf_seek(f_, 0, SEEK_SET) == 0;
}

std::string AudioReader::error() const { return sf_strerror(f_); }

std::string AudioReader::headerTrouble() const {
  char log[8192] = {};
  sf_command(f_, SFC_GET_LOG_INFO, log, sizeof log);
  // libsndfile notes a field it corrected as "... (should be N)", a chunk
  // it gave up on with "Exiting parser" and a failure with "Error"; a sound
  // header gives no such line (its other notes, such as a float file without
  // a 'fact' chunk, are harmless).
  const char* line = log;
  while (*line) {
    const char* end = std::strchr(line, '\n');
    const std::size_t len = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
    const std::string text(line, len);
    if (text.find("should be") != std::string::npos || text.find("Should be") != std::string::npos ||
        text.find("Exiting parser") != std::string::npos || text.rfind("Error", 0) == 0) {
      const std::size_t first = text.find_first_not_of(" *");
      return first == std::string::npos ? text : text.substr(first);
    }
    if (!end) break;
    line = end + 1;
  }
  return {};
}

AudioWriter::~AudioWriter() {
  if (f_) sf_close(f_);
}

bool AudioWriter::open(const char* path, int sampleRate, int channels, std::string& why) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  f_ = sf_open(path, SFM_WRITE, &info);
  if (!f_) {
    why = sf_strerror(nullptr);
    return false;
  }
  return begin(channels);
}

bool AudioWriter::openFd(int fd, int format, int sampleRate, int channels, std::string& why) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) {
    why = "libsndfile cannot write that format";
    return false;
  }
  {
    const std::lock_guard<std::mutex> lock(opening);
    f_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!f_) {
      why = sf_strerror(nullptr);
      return false;
    }
  }
  // Integer samples beyond full scale are clipped, not wrapped round.
  sf_command(f_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return begin(channels);
}

bool AudioWriter::begin(int channels) {
  channels_ = channels;
  queue_.reserve(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels));
  return true;
}

bool AudioWriter::flush() {
  if (queue_.empty() || !error_.empty()) return error_.empty();
  const sf_count_t frames = static_cast<sf_count_t>(queue_.size()) / channels_;
  if (sf_writef_double(f_, queue_.data(), frames) != frames) error_ = sf_strerror(f_);
  queue_.clear();
  return error_.empty();
}

bool AudioWriter::write(const double* interleaved, long long frames) {
  if (!error_.empty()) return false;
  const auto n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
  queue_.insert(queue_.end(), interleaved, interleaved + n);
  if (queue_.size() >= static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(channels_)) return flush();
  return true;
}

bool AudioWriter::close(std::string& why) {
  flush();
  if (f_) {
    // The header is completed at close; its write can fail too.
    const int rc = sf_close(f_);
    f_ = nullptr;
    if (rc != 0 && error_.empty()) error_ = sf_error_number(rc);
  }
  why = error_;
  return error_.empty();
}

}  // namespace tools
