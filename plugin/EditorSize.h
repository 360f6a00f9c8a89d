// The editor's size rules, in points: the panel keeps its 720 x 440 aspect,
// and a host or the user may choose widths from 504 to 2304 points.
// Header-only: the instance answers the host's size proposals with them, the
// editor follows and requests sizes with them.
#pragma once

#include <cstdint>

namespace levelsinline {

inline constexpr int32_t kPanelWidth = 720;
inline constexpr int32_t kPanelHeight = 440;
inline constexpr int32_t kMinEditorWidth = 504;
inline constexpr int32_t kMaxEditorWidth = 2304;

// The height that keeps the panel's aspect at `width`, halves upward, at
// least 1.
constexpr int32_t editorHeightFor(int32_t width) {
  const int64_t h = (static_cast<int64_t>(width) * kPanelHeight + kPanelWidth / 2) / kPanelWidth;
  return h < 1 ? 1 : static_cast<int32_t>(h);
}

constexpr int32_t clampEditorWidth(int32_t width) {
  return width < kMinEditorWidth ? kMinEditorWidth : (width > kMaxEditorWidth ? kMaxEditorWidth : width);
}

}  // namespace levelsinline
