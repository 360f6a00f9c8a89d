/*
 * Collects the clickable rectangles as the panel is drawn and finds the one under a point,
 * searching from the last added so that controls drawn on top win over the area beneath them.
 */
#include "panel_state.h"

namespace liui {

void HitMap::add(PanelState::Ctrl ctrl, Rect rect, std::int32_t index) {
  hits.push_back(Hit{ctrl, index, rect, false});
}

void HitMap::addKnob(Rect rect, std::int32_t param) {
  hits.push_back(Hit{PanelState::Ctrl::Knob, param, rect, true});
}

Hit HitMap::at(float x, float y) const {
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (it->rect.contains(x, y)) return *it;
  }
  return Hit{};
}

const char* ctrlName(PanelState::Ctrl c) {
  static const char* const kNames[] = {
      "None",      "Knob",     "Capture", "Mode",       "Revert",     "Readout",
      "CaptureAll", "CancelAll", "RevertAll", "LockAll", "Lock",       "RowMode",
      "RowCapture", "RowName",  "RowLock", "NameField",  "List",       "Resize",
  };
  auto i = static_cast<std::int32_t>(c);
  // The table is indexed by the enumerator's value, so its order must follow the enumeration;
  // values outside it give "?".
  if (i < 0 || i >= static_cast<std::int32_t>(sizeof kNames / sizeof kNames[0])) return "?";
  return kNames[i];
}

}  // namespace liui
