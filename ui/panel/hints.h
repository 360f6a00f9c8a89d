// The info-line text for the control under the pointer.
#pragma once

#include "panel_state.h"

namespace liui {

// Static text explaining what a click on (ctrl, index) would do in this
// state, or null when the control has none.
const char* hintFor(const PanelState& s, PanelState::Ctrl ctrl, int index);

// What the info line shows when hintFor gives nothing.
const char* defaultHint(const PanelState& s);

}  // namespace liui
