// Finding the control under a view pixel, and the wheel over the list (see input_hit.h).
#include "ui/editor/input_hit.h"

namespace levelsinline {

using Ctrl = liui::PanelState::Ctrl;

liui::Hit controlAt(const liui::HitMap& hitMap, float panelScale, float panelOffsetX,
                    float panelOffsetY, float x, float y) {
  if (!(panelScale > 0)) return liui::Hit{};
  return hitMap.at((x - panelOffsetX) / panelScale, (y - panelOffsetY) / panelScale);
}

bool scrollsList(Ctrl ctrl) {
  switch (ctrl) {
    case Ctrl::RowMode:
    case Ctrl::RowCapture:
    case Ctrl::RowName:
    case Ctrl::RowLock:
    case Ctrl::NameField:
    case Ctrl::List: return true;
    default: return false;
  }
}

std::int32_t wheelStep(double dy) {
  if (dy > 0) return -1;
  if (dy < 0) return 1;
  return 0;
}

}  // namespace levelsinline
