// Reading a panel state from JSON text: an object whose members are fields
// of liui::PanelState (rows as an array of objects with the fields of
// PanelState::Row), and the fields of this instance's own track (`self`, a
// Row) at the top level beside them. Missing members keep their defaults;
// unknown members, wrong types and malformed text are errors.
#pragma once

#include <string>

#include "panel_state.h"

namespace liui {

// Fills `out` (starting from its current values) from `text`. False with a
// one-line reason in `error` on failure; `out` may then be partly filled.
bool readStateJson(const std::string& text, PanelState& out, std::string& error);

// Control from its enumerator name ("Capture", "RowLock", ...).
bool ctrlFromName(const std::string& name, PanelState::Ctrl& out);

}  // namespace liui
