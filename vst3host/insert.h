// An effect inserted on a track of one or two channels, as a mixer inserts
// one. The track's arrangement is offered for both main buses; the plug-in
// may take another, and the track then fits what it took, never silently:
//  - taken as offered, or mono in with more out: the track's channels in,
//    the effect's out;
//  - a mono track through an effect that takes stereo in: the one channel
//    feeds both inputs;
//  - a stereo track through an effect that takes mono in and out: one
//    instance per channel, as hosts do, with state and edits kept alike.
// Anything else is refused with the reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "component_handler.h"
#include "instance.h"

namespace vst3host {

struct Fit {
  enum Kind { Direct, MonoToBoth, PerChannel, Refused };
  Kind kind = Refused;
  int instances = 0;    // 1, or 2 for PerChannel
  int outChannels = 0;  // of the track after the effect
  std::string reason;   // when Refused
};

// How a track of `track` channels (1 or 2) goes through an effect whose main
// buses took `in` and `out` channels.
Fit fitTrack(int track, int in, int out);

// "mono", "stereo", or the channel count and speaker bits of any other.
std::string arrangementName(vst3::SpeakerArrangement a);

class Insert {
 public:
  struct Setup {
    int trackChannels = 2;  // 1 or 2; 0: what the effect has before any offer
    double sampleRate = 48000;
    int maxBlock = 512;
    bool float64 = false;
  };
  enum class Status { Ok, CannotLoad, CannotSetUp, Refused };

  // Creates the first instance, sets processing up, offers the track's
  // arrangement and fits the track to the answer, with a second instance
  // when the fit needs one. Null on failure, with `status` and `error`.
  static std::unique_ptr<Insert> create(Module& module, HostContext& host, const Setup& setup, Status& status,
                                        std::string& error);
  ~Insert();
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // The instance a host shows: its editor, its state, its handler.
  Instance& main() { return *instances_[0]; }
  int instanceCount() const { return static_cast<int>(instances_.size()); }
  Instance& instance(int i) { return *instances_[static_cast<std::size_t>(i)]; }
  const Fit& fit() const { return fit_; }
  int trackChannels() const { return track_; }
  int outChannels() const { return fit_.outChannels; }
  // One line on how the track goes through the effect; empty when the
  // effect took the track's arrangement for both buses.
  std::string note() const;

  // The handler gets the main instance's calls, and its edits go on to
  // every processor. It must outlive the insert.
  void attach(RecordingHandler& handler);
  // Host-side changes, to every instance: a state (the first refusal is
  // returned), a parameter the host sets (controllers now, processors at the
  // next block), an edit the main editor made (processors at the next block).
  vst3::tresult setState(const std::vector<unsigned char>& bytes);
  bool getState(std::vector<unsigned char>& out) { return main().getState(out); }
  void setParameter(vst3::ParamID id, double normalized);
  void edit(vst3::ParamID id, double normalized);
  // The processors' output values to the controllers; on the UI thread.
  void deliverOutputChanges();

  bool start();
  void stop();

  // One block: trackChannels() channels in, outChannels() out; the sample
  // size of the set-up.
  vst3::tresult process(const float* const* in, float* const* out, int frames);
  vst3::tresult process(const double* const* in, double* const* out, int frames);

 private:
  Insert() = default;
  template <class T>
  vst3::tresult processImpl(const T* const* in, T* const* out, int frames);

  std::vector<std::unique_ptr<Instance>> instances_;
  Fit fit_;
  int track_ = 0;
  RecordingHandler* handler_ = nullptr;
};

}  // namespace vst3host
