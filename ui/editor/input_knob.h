// Knob drags and parameter edits from the editor. A press on a knob starts a
// drag and opens the host gesture; every motion sets the value from the
// travel since the press; the release closes the gesture. A double click
// resets the parameter to its default inside a gesture of its own. The host
// therefore sees exactly one begin and one end per drag and per reset.
//
// Wiring: EditorInput routes a knob press (KnobDrag::start or resetParam),
// the motion while dragging (KnobDrag::drag), the primary release and the
// editor's close (KnobDrag::end).
#pragma once

#include <cstdint>

#include "plugin/EditorOps.h"

namespace levelsinline {

inline constexpr float kKnobTravel = 160;      // design units of vertical travel for the full range
inline constexpr float kKnobFineFactor = 0.2f; // with Shift held: 800 units for the full range
inline constexpr float kKnobMinScale = 0.1f;   // lowest panel scale the travel is divided by

// The normalised value after dragging from startY to y (view pixels) with
// the panel at panelScale: upward travel raises the value, recomputed from
// the press each time (so Shift changes the travel so far by its factor),
// limited to 0..1. A non-finite result keeps the start value.
float knobDragValue(float y, float startY, float startValue, float panelScale, bool fine);

// Sets a parameter from the editor and tells the host the value it took
// (normalised 0..1). Opens and closes no gesture: the callers do. Nothing
// without ops, for a parameter that does not exist, or a value that is not a
// number.
void setParamFromUI(EditorOps* ops, int param, float normalized);

// Double click on a knob: the parameter back to its default inside one
// begin / end pair. False (and nothing sent) when the parameter does not exist.
bool resetParam(EditorOps* ops, int param);

struct KnobDrag {
  bool dragging = false;
  std::int32_t dragParam = -1;
  float dragStartY = 0;       // view pixels
  float dragStartValue = 0;   // normalised

  // A single press on knob `param` at pointer y: starts the drag from the
  // parameter's value and opens the host gesture. False (nothing started) when
  // the parameter does not exist or ops is null.
  bool start(EditorOps* ops, int param, float y);
  // A motion while dragging; nothing without ops or a parameter.
  void drag(EditorOps* ops, float y, bool shift, float panelScale);
  // The primary release (or the editor closing): closes the gesture once.
  void end(EditorOps* ops);
};

}  // namespace levelsinline
