// The resize grip: a press on it starts a drag in which the panel's right
// edge follows the pointer, and each motion asks the host for the matching
// editor size (in points, the height following the width in the panel's
// aspect). The release ends the drag without a further request.
//
// On this platform the plug-in's native container belongs to the host, so
// the request to the host (requestEditorResize) is the whole of the resize:
// there is no wrapper view or window of our own to resize directly as well.
//
// Wiring: EditorInput starts it on a press on the Resize control, feeds it
// every motion while `resizing` is set and ends it on the primary release.
// While `resizing` is set the window must not follow its container's size
// nor refresh its drawing sizes from it (the sizing follower is suspended).
#pragma once

#include <cstdint>

#include "plugin/EditorOps.h"

namespace levelsinline {

inline constexpr float kGripZoomMin = 0.7f;   // of the 720-unit design width
inline constexpr float kGripZoomMax = 3.2f;
inline constexpr std::int32_t kGripJitter = 5;  // pixels; no request while both sizes stay this close

// The size a grip drag asks for.
struct GripSize {
  std::int32_t pixelWidth = 1;
  std::int32_t pixelHeight = 1;
  std::int32_t pointWidth = 1;
  std::int32_t pointHeight = 1;
};

// The size for the pointer at x (view pixels) in a drag that started at
// startX with the panel at startScale: zoom z = (x - startX) / 720 +
// startScale limited to 0.7..3.2; pixel width = z * 720, pixel height = 440 *
// width / 720 rounded half up (single precision), each at least 1; point size
// = pixel size / scaleFactor (1 when the factor is not positive), each at
// least 1. False when the inputs give no number.
bool gripSizeFor(float x, float startX, float startScale, double scaleFactor, GripSize& out);

struct GripDrag {
  bool resizing = false;
  float resizeStartX = 0;       // pointer x at the press, pixels
  float resizeStartScale = 1;   // panelScale at the press
  std::int32_t lastResizeWidth = 0;   // pixel size of the last request of this drag
  std::int32_t lastResizeHeight = 0;

  // The press on the grip at pointer x with the panel drawn at panelScale.
  void start(float x, float panelScale);
  // A motion while resizing: asks the host for the new size unless both
  // pixel dimensions are within 5 of the last request. True when a size was
  // requested. Nothing without ops.
  bool drag(EditorOps* ops, float x);
  // The primary release.
  void end() { resizing = false; }
};

}  // namespace levelsinline
