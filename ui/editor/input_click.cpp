// The double-click rule and the event clock in milliseconds (see input_click.h).
#include "ui/editor/input_click.h"

#include <cmath>

namespace levelsinline {

std::uint32_t eventTimeMs(double seconds) {
  // Pugl gives the server's millisecond clock divided by 1000: rounding gets
  // the millisecond back exactly (1.001 s is 1000.9999... ms).
  const double ms = std::round(seconds * 1000.0);
  if (!(ms >= 0) || !std::isfinite(ms)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::fmod(ms, 4294967296.0)));
}

bool ClickTracker::lastClickWasRecent(std::uint32_t t, float x, float y) {
  const bool nearBy =
      std::fabs(x - lastClickX) < kDoubleClickPixels && std::fabs(y - lastClickY) < kDoubleClickPixels;
  const std::uint32_t since = t - lastClickTime;  // wraps with the clock
  const bool recent = lastClickTime != 0 && since < kDoubleClickMs && nearBy;
  lastClickTime = recent ? 0 : t;
  lastClickX = x;
  lastClickY = y;
  return recent;
}

}  // namespace levelsinline
