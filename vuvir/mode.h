// The mode a track is staged in, and the kind of material heard: the same
// three values (Auto only as a mode). They travel as these int32 values
// through the saved state, the shared segment and the panel; compare them as
// vuvir::Mode, never as bare numbers.
#pragma once

#include <cstdint>

namespace vuvir {

enum class Mode : int32_t { Auto = 0, Percussive = 1, Sustained = 2 };

inline constexpr int kModeCount = 3;

// Any mode read from state, a command or the shared segment goes through this.
inline constexpr Mode clampMode(long long m) {
  return m <= 0 ? Mode::Auto : (m == 1 ? Mode::Percussive : Mode::Sustained);
}

}  // namespace vuvir
