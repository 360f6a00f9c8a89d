// The editor's input state and its event entry points: everything a pointer,
// wheel or keyboard event does, without a window. The editor window holds one
// EditorInput, keeps its placement of the panel current, lets the panel
// drawing refill its hit map, and calls one entry point per Pugl event.
//
// Wiring (the window's event callback; `ops` is the editor's EditorOps, null
// while it has no instance):
//
//   PUGL_BUTTON_PRESS    buttonPress(ops, e.button, e.time, e.x, e.y)
//                        Presses other than the primary button (0), and all
//                        presses while a knob or grip drag is active, are
//                        ignored. Returns grabFocus when a rename field opened:
//                        call puglGrabFocus(view).
//   PUGL_BUTTON_RELEASE  buttonRelease(ops, e.button)
//                        Ends a knob drag (closing its host gesture) or a grip
//                        drag; other buttons are ignored.
//   PUGL_MOTION          motion(ops, e.x, e.y, e.state & PUGL_MOD_SHIFT)
//                        During a drag it moves the knob or resizes (grip);
//                        otherwise it updates the hover (hoverCtrl/hoverIndex).
//   PUGL_SCROLL          scroll(e.x, e.y, e.dy)
//                        Over the list or a row: listScroll moves one row.
//   PUGL_KEY_PRESS       keyPress(ops, key, e.state & PUGL_MOD_SHIFT,
//                        e.state & PUGL_MOD_CTRL) with key = EditKey::Left,
//                        Right, Home or End for PUGL_KEY_LEFT, _RIGHT, _HOME,
//                        _END, else editKeyForChar(e.key). Only while renaming.
//   PUGL_TEXT            text(e.string). Only while renaming; a first byte
//                        below 0x20 or 0x7F is ignored.
//   a host's key         hostKey(ops, down, key, keyCode, modifiers), from the
//                        view's onKeyDown (down) and onKeyUp; answer the host
//                        "handled" only when it returns true.
//   closing the editor   close(ops), before the instance pointer is dropped:
//                        drops an open rename, ends a knob drag's gesture.
//
// Every entry point returns a Reaction: `redraw` when something shown
// changed (the frame timer redraws anyway; puglPostRedisplay is optional),
// `grabFocus` when the view must take the keyboard focus.
//
// The window's side of the state:
//   - render: store the frame's scale and offset in panelScale,
//     panelOffsetX, panelOffsetY, and pass &hitMap to liui::drawPanel;
//   - its state assembly rebuilds rowRefs, clamps listScroll, copies
//     hoverCtrl/hoverIndex, shows rename.nameEdit on the row findRow(rowRefs,
//     rename.renameTarget) finds, and calls rename.cancel() when it finds none;
//   - while grip.resizing is set it neither follows its container's size nor
//     refreshes its drawing sizes.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/editor/input_click.h"
#include "ui/editor/input_grip.h"
#include "ui/editor/input_host_key.h"
#include "ui/editor/input_hit.h"
#include "ui/editor/input_knob.h"
#include "plugin/EditorOps.h"
#include "ui/editor/input_rename.h"
#include "ui/editor/row_commands.h"
#include "ui/panel/panel_state.h"

namespace levelsinline {

// What the window does after an event.
struct Reaction {
  bool redraw = false;     // something shown changed
  bool grabFocus = false;  // a rename field opened: give the view the keyboard focus
};

struct EditorInput {
  // ---- Kept current by the window ----
  liui::HitMap hitMap;       // regions of the last drawn frame
  float panelScale = 1;      // pixels per design unit of the last drawn frame
  float panelOffsetX = 0;    // pixel position of the panel's top left corner
  float panelOffsetY = 0;
  std::vector<RowRef> rowRefs;  // identities of the rows of the last assembled state

  // ---- Input state ----
  liui::PanelState::Ctrl hoverCtrl = liui::PanelState::Ctrl::None;
  std::int32_t hoverIndex = -1;
  std::int32_t listScroll = 0;  // requested first visible row; the state assembly clamps it
  KnobDrag knob;
  GripDrag grip;
  RenameField rename;
  ClickTracker clicks;

  // ---- Pugl events ----
  Reaction buttonPress(EditorOps* ops, std::uint32_t button, double timeSeconds, float x, float y);
  Reaction buttonRelease(EditorOps* ops, std::uint32_t button);
  Reaction motion(EditorOps* ops, float x, float y, bool shift);
  Reaction scroll(float x, float y, double dy);
  Reaction keyPress(EditorOps* ops, EditKey key, bool shift, bool control);
  Reaction text(const char* utf8);
  // A key the host passes to the view (see input_host_key.h). While renaming,
  // a key press acts as the window's key and text events would; true when
  // the field took the key (an editing key, or a character, also one it has
  // no room for), so the host must not act on it too. The release of such a
  // key is the field's as well. False for every key while no field is open.
  bool hostKey(EditorOps* ops, bool down, char16_t key, int keyCode, int modifiers);
  // The editor closes: an open rename is dropped, a knob drag's gesture ends.
  void close(EditorOps* ops);

  // ---- The handlers behind them ----
  // A primary press that is not ignored; doubleClick from clicks.
  Reaction onPress(EditorOps* ops, float x, float y, bool doubleClick);
  void onRelease(EditorOps* ops);
  // Hover; true when it changed.
  bool onMotion(float x, float y);
  void onDrag(EditorOps* ops, float x, float y, bool shift);

  bool dragActive() const { return knob.dragging || grip.resizing; }
  liui::Hit controlAt(float x, float y) const;
};

}  // namespace levelsinline
