// How much of the host's UI thread the editors of this process take for
// drawing, and whose frame comes next.
//
// The editors draw on the host's UI thread, between the host's own work. A
// frame holds that thread for the time its drawing and GL submission take
// (and the presentation of the finished picture), which with a software
// rasteriser is tens of milliseconds. So every open editor of the process
// shares one budget: after the UI thread spent T on a frame, the next frame
// no input asked for waits until the thread has been the host's for
// kHostShare / (1 - kHostShare) times T (9 T: the editors take at most a
// tenth of the thread). A frame that input asked for (a press, a drag,
// typing, an exposed window) goes before those, but waits out the same gap,
// so a drag's frames coalesce instead of queueing. A frame that has waited a
// second counts as asked for. Among editors waiting for the same kind of
// frame, the one that has waited longest goes first, so eight open windows
// all keep drawing.
//
// A frame no input asked for also waits until the rasteriser had as long a
// rest as the last picture took it to finish (latency), so a capture's
// progress never keeps the rasteriser's threads busy more than half the time.
//
// Times are seconds of a monotonic clock; tests give their own. UI threads
// only (a mutex keeps hosts with several UI threads safe).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace levelsinline {

class FrameBudget {
 public:
  using Clock = double (*)();
  // The share of the UI thread left to the host, whatever the renderer.
  static constexpr double kHostShare = 0.9;

  // The budget every editor of this process shares.
  static FrameBudget& shared();

  FrameBudget();
  FrameBudget(const FrameBudget&) = delete;
  FrameBudget& operator=(const FrameBudget&) = delete;

  // The clock every decision reads: steady_clock by default.
  double now() const;
  // Another clock (null: steady_clock again); what was waited for is
  // forgotten.
  void useClock(Clock clock);

  // `who` (an editor) has something new to show; `input` when input asked
  // for it. True when it may draw now; otherwise it waits its turn (and is
  // asked again at its next tick).
  bool mayDraw(const void* who, bool input);
  // `who` has nothing to show any more, or closes: no longer waiting.
  void drop(const void* who);
  // The UI thread spent `seconds` on an editor, ending now (a frame step,
  // its events, its drawing and presentation).
  void spent(double seconds);
  // A picture took `seconds` from its submission until the renderer
  // finished it, now: the renderer's rest before the next frame no input
  // asked for.
  void finished(double seconds);

  // When the host's thread is the host's again: no frame starts before.
  double quietUntil() const;

 private:
  struct Waiter {
    const void* who;
    double since;  // waiting since
    double asked;  // last asked
    bool input;
  };
  double clockNow() const;

  mutable std::mutex mutex_;
  Clock clock_ = nullptr;
  double quietUntil_ = 0;  // the host's thread is the host's until then
  double restUntil_ = 0;   // the renderer rests until then
  std::vector<Waiter> waiting_;  // reserved once: no allocation per frame
};

}  // namespace levelsinline
