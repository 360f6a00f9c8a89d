/*
 * Runs one plug-in instance from a real-time thread, fed by a looping file or by silence. open()
 * settles rate and channels, start() configures the instance with them before the thread exists,
 * and run() processes whole blocks until stop().
 */
#include "gui_audio.h"

#include <chrono>
#include <vector>

namespace tools {

bool GuiAudio::open(const char* path, std::string& why) {
  if (!path) return true;
  if (!reader_.open(path, why)) return false;
  haveFile_ = true;
  rate_ = reader_.info().samplerate;
  channels_ = reader_.channels();
  return true;
}

bool GuiAudio::start(vst3host::Instance& inst) {
  const vst3::SpeakerArrangement arr = channels_ == 1 ? vst3::SpeakerArr::kMono : vst3::SpeakerArr::kStereo;
  if (inst.setupProcessing(rate_, kBlock, false) != vst3::kResultOk) return false;
  inst.setBusArrangements(arr, arr);
  inst.activateMainBuses(true);
  if (!inst.start()) return false;
  stop_ = false;
  // Set only once the instance runs, so stop() after a refused start() leaves the instance alone.
  inst_ = &inst;
  thread_ = std::thread([this, &inst] { run(inst); });
  return true;
}

void GuiAudio::stop() {
  stop_ = true;
  // The join comes before the instance is stopped, so no block is in process() when processing is
  // switched off.
  if (thread_.joinable()) thread_.join();
  if (inst_) inst_->stop();
  inst_ = nullptr;
}

void GuiAudio::run(vst3host::Instance& inst) {
  using Clock = std::chrono::steady_clock;
  const int nch = channels_;
  std::vector<double> inter(static_cast<std::size_t>(kBlock) * nch, 0.0);
  std::vector<float> ib[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  std::vector<float> ob[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  const float* ip[2] = {ib[0].data(), ib[1].data()};
  float* op[2] = {ob[0].data(), ob[1].data()};
  // Blocks are due at the pace of the sample clock; a late one is not made up.
  const auto period = std::chrono::nanoseconds(1'000'000'000LL * kBlock / rate_);
  auto due = Clock::now();
  bool fileOk = haveFile_;
  while (!stop_.load()) {
    long long got = 0;
    if (fileOk) {
      got = reader_.read(inter.data(), kBlock);
      if (got == 0 && reader_.rewind()) got = reader_.read(inter.data(), kBlock);  // loop
      if (got < 0) fileOk = false;  // a read error: silence from now on
    }
    // A short read is filled up with zeros: 100 frames got leave 100 to 511 silent. After an error
    // `got` is negative and the whole block is silent.
    for (int i = 0; i < kBlock; ++i)
      for (int c = 0; c < nch; ++c)
        ib[c][i] = i < got ? static_cast<float>(inter[static_cast<std::size_t>(i) * nch + c]) : 0.0f;
    inst.process(ip, nch, op, nch, kBlock);
    // At 48000 Hz a block's period is 10,666,666 ns.
    due += period;
    const auto now = Clock::now();
    if (due < now) due = now;
    std::this_thread::sleep_until(due);
  }
}

}  // namespace tools
