// Finding the control under the pointer, and what the wheel does there.
// Pointer coordinates are view pixels (Pugl's event x and y); the panel is
// drawn scaled by panelScale and shifted by the centring offset, so a pixel
// maps to the design point ((x - offsetX) / scale, (y - offsetY) / scale).
//
// Wiring: EditorInput (input_router.h) calls these for motion (hover),
// button presses and scroll events; the window never needs them directly.
#pragma once

#include <cstdint>

#include "ui/panel/panel_state.h"

namespace levelsinline {

// The control under a view pixel: the hit map searched from its last entry
// (later registrations win where regions overlap; left and top edges inside,
// right and bottom outside). No control, an empty map, or a scale that is not
// a positive number give None with index -1.
liui::Hit controlAt(const liui::HitMap& hitMap, float panelScale, float panelOffsetX,
                    float panelOffsetY, float x, float y);

// Whether the wheel scrolls the list over this control: the list area and
// every control of a row (name, rename field, mode switch, capture, lock).
bool scrollsList(liui::PanelState::Ctrl ctrl);

// One list row per wheel event: -1 (towards the top) for a positive vertical
// delta, +1 for a negative one, 0 for none (or not a number).
std::int32_t wheelStep(double dy);

}  // namespace levelsinline
