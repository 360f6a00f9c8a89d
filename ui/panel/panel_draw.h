// Drawing the whole panel for one frame.
#pragma once

#include "nanovg.h"
#include "panel_state.h"
#include "ui/type/type_styles.h"

namespace liui {

// Draws the 720 x 440 design-unit panel for `s` into the current NanoVG
// frame (the caller has applied its scale and offset). When `hits` is given
// it is emptied and refilled with every clickable region, in drawing order.
void drawPanel(NVGcontext* vg, const duzo::PanelFonts& fonts, const PanelState& s, HitMap* hits);

}  // namespace liui
