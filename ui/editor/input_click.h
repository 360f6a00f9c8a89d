// The double-click rule: two primary presses less than 400 ms and less than
// 6 pixels apart (in each axis) form a double click, and a third quick press
// starts a new pair. Times are milliseconds in unsigned 32-bit arithmetic, so
// the rule holds across the wrap of the event clock.
//
// Wiring: EditorInput::buttonPress converts Pugl's event time (seconds) with
// eventTimeMs and asks lastClickWasRecent for every primary press it does not
// ignore, wherever it lands.
#pragma once

#include <cstdint>

namespace levelsinline {

inline constexpr std::uint32_t kDoubleClickMs = 400;    // less than this between presses
inline constexpr float kDoubleClickPixels = 6;          // less than this in x and in y

// An event time in seconds as milliseconds truncated to 32 bits; 0 for a
// negative or non-finite time.
std::uint32_t eventTimeMs(double seconds);

struct ClickTracker {
  std::uint32_t lastClickTime = 0;  // 0: no press to pair with
  float lastClickX = -1e9f;
  float lastClickY = -1e9f;

  // Whether this press (time t in ms, view pixels x, y) completes a double
  // click with the previous one; records the press either way, and after a
  // double click forgets it so a third press cannot pair with the second.
  bool lastClickWasRecent(std::uint32_t t, float x, float y);
};

}  // namespace levelsinline
