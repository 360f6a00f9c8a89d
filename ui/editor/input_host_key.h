// Keys a host passes to the view (IPlugView::onKeyDown / onKeyUp) instead of
// letting the editor's window take the keyboard focus: what each one means to
// the rename field. The host gives a UTF-16 character (0 for none), a VST 3
// virtual key code (0 for a plain character) and modifier bits.
//
// Wiring: EditorInput::hostKey maps the key here and, while the field is
// open, acts on it as the window's own key and text events would; the view
// answers the host "handled" only when the field took the key.
#pragma once

#include <cstdint>

#include "ui/editor/input_rename.h"

namespace levelsinline {

// VST 3's virtual key codes for the keys the field acts on.
enum HostKeyCode : int {
  kHostKeyBack = 1,
  kHostKeyReturn = 4,
  kHostKeyEscape = 6,
  kHostKeySpace = 7,
  kHostKeyEnd = 9,
  kHostKeyHome = 10,
  kHostKeyLeft = 11,
  kHostKeyRight = 13,
  kHostKeyEnter = 19,
  kHostKeyDelete = 22,
};

// VST 3's modifier bits. On Linux (and Windows) the Control key is the
// "command" bit; the "control" bit is the Mac's Control key.
enum HostKeyModifier : int {
  kHostModShift = 1 << 0,
  kHostModAlt = 1 << 1,
  kHostModCommand = 1 << 2,
  kHostModControl = 1 << 3,
};

struct HostKeyAction {
  enum Kind { None, Edit, Text };
  Kind kind = None;
  EditKey key = EditKey::Other;  // Edit
  bool shift = false;            // Edit
  bool control = false;          // Edit
  char text[5] = {};             // Text: one character, UTF-8, NUL-terminated
};

// What a host key means to the field: an editing key (Return or Enter,
// Escape, Backspace, Delete, Left, Right, Home, End, Control+A), one typed
// character (space included; never a control character, a lone surrogate,
// or a character typed with Control or Alt held), or nothing (Tab, function
// keys, arrows up and down, shortcuts: the host keeps those).
HostKeyAction hostKeyAction(char16_t key, int keyCode, int modifiers);

}  // namespace levelsinline
