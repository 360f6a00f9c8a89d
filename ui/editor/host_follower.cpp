#include "ui/editor/host_follower.h"

#include <cstdlib>


namespace levelsinline {

namespace {

bool close(int32_t aw, int32_t ah, int32_t bw, int32_t bh) {
  return std::abs(aw - bw) <= HostFollower::kCloseEnough && std::abs(ah - bh) <= HostFollower::kCloseEnough;
}

}  // namespace

HostFollower::Action HostFollower::observe(int32_t w, int32_t h, double now, int32_t storedW, int32_t storedH) {
  Action a;
  a.containerWidth = w;
  a.containerHeight = h;
  if (w != seenW_ || h != seenH_) {
    seenW_ = w;
    seenH_ = h;
    seenSince_ = now;
    settled_ = false;
    return a;
  }
  if (settled_ || now - seenSince_ < kSettleSeconds) return a;
  settled_ = true;
  switch (mode_) {
    case Mode::FirstSettle:
      committedW_ = w;
      committedH_ = h;
      if (storedW > 0 && storedH > 0 && !close(storedW, storedH, w, h)) {
        // The host did not open the view at the stored size: ask for it once,
        // and judge what the host made of it after the next settling.
        a.kind = Action::Kind::AskForStored;
        a.width = storedW;
        a.height = storedH;
        seenSince_ = now;
        settled_ = false;
        mode_ = Mode::AskedForStored;
      } else {
        mode_ = Mode::Following;
      }
      break;
    case Mode::AskedForStored:
      // Whatever the host made of the request, its container is the size.
      committedW_ = w;
      committedH_ = h;
      mode_ = Mode::Following;
      break;
    case Mode::Following:
      if (close(w, h, committedW_, committedH_)) break;
      committedW_ = w;
      committedH_ = h;
      a.kind = Action::Kind::Adopt;
      a.width = w;
      a.height = h;
      break;
  }
  return a;
}

}  // namespace levelsinline
