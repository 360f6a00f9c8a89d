// The panel's colours that carry a meaning, named once: the panel and the
// tools' pictures of a capture draw with the same ones.
#pragma once

#include "nanovg.h"

namespace liui {

struct Rgb {
  int r;
  int g;
  int b;
};

namespace colour {
inline constexpr Rgb ink{221, 214, 199};      // primary text and values
inline constexpr Rgb muted{139, 138, 128};    // secondary text
inline constexpr Rgb caption{95, 102, 96};    // captions, disabled controls, no value
inline constexpr Rgb accent{249, 115, 22};    // the brand orange: Capture, this track
inline constexpr Rgb teal{63, 184, 160};      // a staged gain, a selected mode
inline constexpr Rgb amber{232, 163, 61};     // listening, a close call, a forced mode
inline constexpr Rgb red{201, 80, 63};        // warnings
inline constexpr Rgb rule{26, 32, 39};        // divider lines
inline constexpr Rgb backdrop{18, 22, 27};    // behind everything
inline constexpr Rgb section{16, 20, 26};     // the list section's ground
}  // namespace colour

inline NVGcolor col(int r, int g, int b, float a = 1.f) {
  return nvgRGBAf(r / 255.f, g / 255.f, b / 255.f, a);
}
inline NVGcolor col(Rgb c, float a = 1.f) { return col(c.r, c.g, c.b, a); }

}  // namespace liui
