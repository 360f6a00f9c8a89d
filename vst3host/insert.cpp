/*
 * Runs one effect on a mono or stereo track by wrapping one or two plug-in instances. The creation
 * step offers the track's layout, reads back what the plug-in took and picks a routing, which the
 * block processing then follows. When there are two instances, state and parameter changes go to
 * both so that the left and right channels stay alike. Controllers are written directly, while
 * processors get values from each instance's edit queue at the next block. A caller creates the
 * insert, may attach a handler, then starts, processes and stops.
 */
#include "insert.h"

#include <cstdio>

namespace vst3host {

using namespace vst3;

// A layout beyond stereo shows its speaker bits beside the count, so two layouts of equal size can
// be told apart. Bits 0x3f read as "6 channels (0x3f)".
std::string arrangementName(SpeakerArrangement a) {
  if (a == SpeakerArr::kMono) return "mono";
  if (a == SpeakerArr::kStereo) return "stereo";
  const int n = SpeakerArr::channelCount(a);
  char bits[32];
  std::snprintf(bits, sizeof bits, "0x%llx", static_cast<unsigned long long>(a));
  return std::to_string(n) + (n == 1 ? " channel (" : " channels (") + bits + ")";
}

namespace {
std::string channelWord(int n) { return n == 1 ? "mono" : n == 2 ? "stereo" : std::to_string(n) + "-channel"; }
}  // namespace

// Each test relies on the ones before it. Past the first three, in and out are each 1 or 2; past
// the equality test, a mono track faces a stereo input and a stereo track a mono one. So (2, 1, 1)
// gives PerChannel with two instances, while (2, 1, 2) is refused.
Fit fitTrack(int track, int in, int out) {
  Fit f;
  if (in < 1) {
    f.reason = "the effect has no audio input";
  } else if (out < 1) {
    f.reason = "the effect has no audio output";
  } else if (in > 2 || out > 2) {
    f.reason = "the effect takes " + channelWord(in) + " in, " + channelWord(out) + " out; only mono and stereo are fitted";
  } else if (in == track) {
    f = {Fit::Direct, 1, out, {}};
  } else if (track == 1) {
    f = {Fit::MonoToBoth, 1, out, {}};
  } else if (out == 1) {
    f = {Fit::PerChannel, 2, 2, {}};
  } else {
    f.reason = "the effect takes mono in, stereo out; a stereo input would need its channels mixed";
  }
  return f;
}

std::unique_ptr<Insert> Insert::create(Module& module, HostContext& host, const Setup& setup, Status& status,
                                       std::string& error) {
  std::unique_ptr<Insert> ins(new Insert);
  // Every instance is made here, so they share one set-up, and status and error are already filled
  // in when null comes back.
  auto make = [&]() -> std::unique_ptr<Instance> {
    auto inst = Instance::create(module, host, error);
    if (!inst) {
      status = Status::CannotLoad;
      return nullptr;
    }
    if (inst->setupProcessing(setup.sampleRate, setup.maxBlock, setup.float64) != kResultOk) {
      status = Status::CannotSetUp;
      error = std::string("the plug-in does not process ") + (setup.float64 ? "64" : "32") + "-bit samples";
      return nullptr;
    }
    return inst;
  };
  auto first = make();
  if (!first) return nullptr;
  int track = setup.trackChannels;
  // Anything but a mono input, even a missing one, makes the track stereo.
  if (track < 1) track = first->channels(kInput) == 1 ? 1 : 2;
  ins->track_ = track;
  const SpeakerArrangement offer = track == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
  // The answer is read back from the buses whatever it was.
  first->setBusArrangements(offer, offer);
  ins->fit_ = fitTrack(track, first->channels(kInput), first->channels(kOutput));
  if (ins->fit_.kind == Fit::Refused) {
    status = Status::Refused;
    error = ins->fit_.reason;
    return nullptr;
  }
  // Read before the move below leaves first empty.
  const SpeakerArrangement takenIn = first->arrangement(kInput), takenOut = first->arrangement(kOutput);
  ins->instances_.push_back(std::move(first));
  while (ins->instanceCount() < ins->fit_.instances) {
    auto more = make();
    if (!more) return nullptr;
    // The offer is what the first instance took, not the track's own layout: mono for a stereo
    // track split per channel. A different answer would make the two channels sound different.
    more->setBusArrangements(takenIn, takenOut);
    if (more->arrangement(kInput) != takenIn || more->arrangement(kOutput) != takenOut) {
      status = Status::Refused;
      error = "a second instance of the effect did not take the arrangement the first took";
      return nullptr;
    }
    ins->instances_.push_back(std::move(more));
  }
  for (auto& i : ins->instances_) i->activateMainBuses(true);
  status = Status::Ok;
  return ins;
}

// Also runs when create() gives up early. There may be no instances then, but handler_ is still
// null, so main() is not reached.
Insert::~Insert() {
  stop();
  if (handler_) {
    // The callback captured this insert's address, so it is removed while the insert still exists.
    handler_->forwardEdits(nullptr);
    main().setComponentHandler(nullptr);
  }
  // The second instance goes first, the main one (whose handler a host
  // holds longest) last.
  while (!instances_.empty()) instances_.pop_back();
}

std::string Insert::note() const {
  const Instance& m = *instances_[0];
  const SpeakerArrangement offered = track_ == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
  if (m.arrangement(kInput) == offered && m.arrangement(kOutput) == offered) return {};
  std::string s = "the effect takes " + arrangementName(m.arrangement(kInput)) + " in, " +
                  arrangementName(m.arrangement(kOutput)) + " out: ";
  switch (fit_.kind) {
    case Fit::MonoToBoth: s += "the mono input feeds both its inputs"; break;
    case Fit::PerChannel: s += "each channel of the stereo input goes through an instance of its own"; break;
    default: s += "the " + channelWord(track_) + " input goes in as it is"; break;
  }
  return s + ", and the output is " + channelWord(fit_.outChannels);
}

void Insert::attach(RecordingHandler& handler) {
  handler_ = &handler;
  handler.forwardEdits([this](ParamID id, double v) { edit(id, v); });
  main().setComponentHandler(&handler);
}

tresult Insert::setState(const std::vector<unsigned char>& bytes) {
  tresult result = kResultOk;
  for (auto& i : instances_) {
    // A failure does not end the loop: the remaining instances still get the state.
    const tresult r = i->setState(bytes);
    if (result == kResultOk) result = r;
  }
  return result;
}

void Insert::setParameter(ParamID id, double normalized) {
  for (auto& i : instances_) {
    i->controller()->setParamNormalized(id, normalized);
    i->queueEdit(id, normalized);
  }
}

void Insert::edit(ParamID id, double normalized) {
  // The main controller made the edit; the others follow it.
  for (std::size_t k = 0; k < instances_.size(); ++k) {
    // Instance 0 is skipped because its controller already holds the value; its processor still
    // needs it.
    if (k > 0) instances_[k]->controller()->setParamNormalized(id, normalized);
    instances_[k]->queueEdit(id, normalized);
  }
}

void Insert::deliverOutputChanges() {
  for (auto& i : instances_) i->deliverOutputChanges();
}

// An early false leaves the instances before it running. stop() checks each one's own flag, so it
// can undo a partial start.
bool Insert::start() {
  for (auto& i : instances_)
    if (!i->start()) return false;
  return true;
}

void Insert::stop() {
  for (auto& i : instances_)
    if (i->running()) i->stop();
}

template <class T>
tresult Insert::processImpl(const T* const* in, T* const* out, int frames) {
  switch (fit_.kind) {
    case Fit::Direct:
      return instances_[0]->process(in, track_, out, fit_.outChannels, frames);
    case Fit::MonoToBoth: {
      // Both inputs point at the same samples; nothing is copied.
      const T* both[2] = {in[0], in[0]};
      return instances_[0]->process(both, 2, out, fit_.outChannels, frames);
    }
    case Fit::PerChannel: {
      tresult result = kResultOk;
      for (int c = 0; c < 2; ++c) {
        // Adding c makes a one-channel list that begins at channel c. The second instance runs
        // even if the first fails, so queued edits and sample positions advance in both.
        const tresult r = instances_[static_cast<std::size_t>(c)]->process(in + c, 1, out + c, 1, frames);
        if (result == kResultOk) result = r;
      }
      return result;
    }
    case Fit::Refused: break;
  }
  return kInternalError;
}

tresult Insert::process(const float* const* in, float* const* out, int frames) { return processImpl(in, out, frames); }
tresult Insert::process(const double* const* in, double* const* out, int frames) { return processImpl(in, out, frames); }

}  // namespace vst3host
