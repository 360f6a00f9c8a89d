// The resize grip's drag: sizes from the pointer travel, requests to the host (see input_grip.h).
#include "ui/editor/input_grip.h"

#include "plugin/EditorSize.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace levelsinline {
namespace {

// Far above any size a host would accept (requestEditorResize limits the
// width to 2304 points); keeps the conversions to int defined for an absurd
// scale factor.
constexpr double kLargestSize = 1 << 20;

std::int32_t atLeastOne(double v) {
  if (!(v >= 1)) return 1;
  return static_cast<std::int32_t>(std::min(v, kLargestSize));
}

}  // namespace

bool gripSizeFor(float x, float startX, float startScale, double scaleFactor, GripSize& out) {
  constexpr float kDesignWidth = kPanelWidth;
  float z = (x - startX) / kDesignWidth + startScale;
  if (!std::isfinite(z)) return false;
  z = std::clamp(z, kGripZoomMin, kGripZoomMax);
  const float width = z * kDesignWidth;  // single precision: 0.7f * 720 is exactly 504 here
  out.pixelWidth = atLeastOne(std::trunc(width));
  out.pixelHeight = editorHeightFor(out.pixelWidth);  // the panel's aspect, in pixels as in points
  const double f = scaleFactor > 0 ? scaleFactor : 1.0;
  out.pointWidth = atLeastOne(std::trunc(out.pixelWidth / f));
  out.pointHeight = atLeastOne(std::trunc(out.pixelHeight / f));
  return true;
}

void GripDrag::start(float x, float panelScale) {
  resizing = true;
  resizeStartX = x;
  resizeStartScale = panelScale;
  // The jitter threshold counts from the panel's size at the press, so a
  // press that wobbles by a few pixels asks the host for nothing.
  GripSize at;
  if (gripSizeFor(x, x, panelScale, 1.0, at)) {
    lastResizeWidth = at.pixelWidth;
    lastResizeHeight = at.pixelHeight;
  } else {
    lastResizeWidth = lastResizeHeight = 0;
  }
}

bool GripDrag::drag(EditorOps* ops, float x) {
  if (!ops || !resizing) return false;
  GripSize size;
  if (!gripSizeFor(x, resizeStartX, resizeStartScale, ops->viewScaleFactor(), size)) return false;
  if (std::abs(size.pixelWidth - lastResizeWidth) <= kGripJitter &&
      std::abs(size.pixelHeight - lastResizeHeight) <= kGripJitter) {
    return false;
  }
  lastResizeWidth = size.pixelWidth;
  lastResizeHeight = size.pixelHeight;
  ops->requestEditorResize(size.pointWidth, size.pointHeight);
  return true;
}

}  // namespace levelsinline
