// Following the size the host gives the editor's container, in points.
//
// The host may open the view at another size than the stored one, or resize
// its window later. The follower acts once a container size has held for
// half a second (sizes within 16 points in both dimensions count as the
// same): the first time it asks the host once for the stored size; after
// that it adopts the host's width as the stored size (the panel is
// letterboxed in the container), with no request to the host.
#pragma once

#include <cstdint>

namespace levelsinline {

class HostFollower {
 public:
  static constexpr double kSettleSeconds = 0.5;
  static constexpr int32_t kCloseEnough = 16;  // points, in each dimension

  enum class Mode {
    FirstSettle,    // the first size the host gives is not judged yet
    AskedForStored, // the host was asked for the stored size once
    Following,      // the host's sizes are adopted
  };

  // What the editor does about a size.
  struct Action {
    enum class Kind { None, AskForStored, Adopt } kind = Kind::None;
    int32_t width = 0, height = 0;  // AskForStored: the stored size; Adopt: the host's size
    int32_t containerWidth = 0, containerHeight = 0;  // the container's size now
  };

  // The container is `width` x `height` points at `now` (seconds); the
  // stored size is `storedWidth` x `storedHeight`.
  Action observe(int32_t width, int32_t height, double now, int32_t storedWidth, int32_t storedHeight);

  Mode mode() const { return mode_; }
  int32_t seenWidth() const { return seenW_; }
  int32_t committedWidth() const { return committedW_; }

 private:
  Mode mode_ = Mode::FirstSettle;
  int32_t seenW_ = 0, seenH_ = 0;            // the container's size, as last seen
  double seenSince_ = 0;                      // since when it has that size
  bool settled_ = false;                      // acted on since (no second act)
  int32_t committedW_ = 0, committedH_ = 0;   // the size last acted on
};

}  // namespace levelsinline
