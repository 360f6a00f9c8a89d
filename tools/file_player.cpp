/*
 * Plays a file or silence through an effect on a thread of its own. open() picks the source and
 * its rate, start() launches run(), and stop() sets the flag the loop tests once a block, then
 * joins. Each block is read, split by channel, processed, interleaved again for a writer if there
 * is one, and then waited out. failed_ and frames_ are plain fields the thread writes, so they are
 * read after the join.
 */
#include "file_player.h"

#include <chrono>
#include <vector>

#include "vst3host/attribute_list.h"

namespace tools {

void nameTrack(vst3host::Insert& fx, const char* name) {
  if (!name) return;
  auto list = vst3host::AttributeList::make();
  list->setText(vst3::ChannelContext::kChannelNameKey, name);
  // The length is in UTF-16 units, not in the bytes of `name`.
  list->setInt(vst3::ChannelContext::kChannelNameLengthKey, static_cast<vst3::int64>(vst3::toUtf16(name).size()));
  for (int i = 0; i < fx.instanceCount(); ++i) fx.instance(i).setChannelContext(list.get());
}

bool FilePlayer::open(const char* path, std::string& why) {
  if (!path) return true;
  if (!reader_.open(path, why)) return false;
  file_ = true;
  rate_ = reader_.info().samplerate;
  return true;
}

void FilePlayer::start(vst3host::Insert& fx, const Pace& pace) {
  stop_ = false;
  done_ = false;
  thread_ = std::thread([this, &fx, pace] { run(fx, pace); });
}

void FilePlayer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void FilePlayer::run(vst3host::Insert& fx, Pace pace) {
  using Clock = std::chrono::steady_clock;
  const int nin = fx.trackChannels(), nout = fx.outChannels();
  std::vector<double> inter(static_cast<std::size_t>(kBlock) * nin, 0.0);
  std::vector<double> outInter(static_cast<std::size_t>(kBlock) * nout);
  std::vector<float> ib[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::vector<float> ob[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  const float* ip[2] = {ib[0].data(), ib[1].data()};
  float* op[2] = {ob[0].data(), ob[1].data()};
  // Blocks are due at the pace of the sample clock; a late one is not made up.
  auto due = Clock::now();
  bool reading = file_;
  while (!stop_.load() && (pace.frames < 0 || frames_ < pace.frames)) {
    int want = kBlock;
    // The last block is cut to the limit: with 1000 frames asked for, the blocks are 512 and 488.
    if (pace.frames >= 0 && pace.frames - frames_ < want) want = static_cast<int>(pace.frames - frames_);
    long long got = want;  // silence: a whole block
    if (reading) {
      got = reader_.read(inter.data(), want);
      // A rewind that fails becomes -1, a read error. A file still empty after a rewind leaves 0
      // and ends the loop below instead of spinning.
      if (got == 0 && pace.loop) got = reader_.rewind() ? reader_.read(inter.data(), want) : -1;
      if (got < 0) {
        failed_ = true;
        if (!pace.untilStopped) break;
        reading = false;
        got = want;
      }
      if (got == 0) break;  // the end of the file
    }
    const int n = static_cast<int>(got);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < nin; ++c)
        ib[c][i] = reading ? static_cast<float>(inter[static_cast<std::size_t>(i) * nin + c]) : 0.0f;
    if (fx.process(ip, op, n) != vst3::kResultOk) {
      failed_ = true;
      if (!pace.untilStopped) break;
    }
    if (pace.out) {
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < nout; ++c) outInter[static_cast<std::size_t>(i) * nout + c] = ob[c][i];
      if (!pace.out->write(outInter.data(), n)) {
        failed_ = true;
        break;
      }
    }
    frames_ += n;
    if (pace.speed > 0) {
      // At 48000 Hz and speed 1, 512 frames last about 10.7 ms; at speed 2, half that.
      due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / (rate_ * pace.speed)));
      const auto now = Clock::now();
      // Moving a missed deadline up to now keeps a stall from being followed by a burst of blocks
      // without waits.
      if (due < now) due = now;
      std::this_thread::sleep_until(due);
    }
  }
  done_ = true;
}

}  // namespace tools
