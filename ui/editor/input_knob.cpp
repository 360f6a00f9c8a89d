// Knob drags, parameter edits and their host gestures (see input_knob.h).
#include "ui/editor/input_knob.h"

#include <algorithm>
#include <cmath>

namespace levelsinline {

float knobDragValue(float y, float startY, float startValue, float panelScale, bool fine) {
  // Written so that a scale that is not a number also falls back to the floor.
  const float scale = panelScale > kKnobMinScale ? panelScale : kKnobMinScale;
  // Dividing by the negative travel makes upward motion (smaller y) raise the value: 80 pixels up
  // at scale 1 from 0.25 gives 0.75, or 0.35 with fine.
  float v = (y - startY) / scale / -kKnobTravel * (fine ? kKnobFineFactor : 1.0f) + startValue;
  if (!std::isfinite(v)) v = startValue;
  // Reached when the start value itself is not finite.
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, 0.0f, 1.0f);
}

void setParamFromUI(EditorOps* ops, int param, float normalized) {
  double current = 0;
  // The value read is unused; the call tests that the parameter exists. clamp would pass a NaN
  // through, so it stops here.
  if (!ops || !ops->paramNormalized(param, current) || std::isnan(normalized)) return;
  ops->SendParameterValueFromUI(param, std::clamp(static_cast<double>(normalized), 0.0, 1.0));
}

bool resetParam(EditorOps* ops, int param) {
  double def = 0;
  if (!ops || !ops->paramDefaultNormalized(param, def)) return false;
  ops->BeginInformHostOfParamChange(param);
  setParamFromUI(ops, param, static_cast<float>(def));
  ops->EndInformHostOfParamChange(param);
  return true;
}

bool KnobDrag::start(EditorOps* ops, int param, float y) {
  double value = 0;
  if (!ops || param < 0 || !ops->paramNormalized(param, value)) return false;
  dragging = true;
  dragParam = param;
  dragStartY = y;
  dragStartValue = std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f;
  // The gesture opens only after every check has passed, so a false return leaves nothing for
  // end() to close.
  ops->BeginInformHostOfParamChange(param);
  return true;
}

void KnobDrag::drag(EditorOps* ops, float y, bool shift, float panelScale) {
  if (!ops || !dragging || dragParam < 0) return;
  setParamFromUI(ops, dragParam, knobDragValue(y, dragStartY, dragStartValue, panelScale, shift));
}

void KnobDrag::end(EditorOps* ops) {
  // A second call returns here, so a release followed by the editor closing sends one gesture end.
  if (!dragging) return;
  if (dragParam >= 0 && ops) ops->EndInformHostOfParamChange(dragParam);
  dragging = false;
  dragParam = -1;
}

}  // namespace levelsinline
