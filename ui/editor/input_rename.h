// Renaming a listed track in place: opening the field on a row's name,
// the editing keys and typed text while it is open, and closing it, which
// delivers a changed name to this instance (setUserName) or through the
// registry to the row's instance (sendRename under the slot's rename lock).
//
// Wiring (all through EditorInput, input_router.h):
//   double click on a RowName      -> beginRename; when it returns true, ask
//                                     the view for keyboard focus (puglGrabFocus)
//   key press while `renaming`     -> key(ops, editKeyForChar(key) or the
//                                     special key, Shift held, Control held)
//   text event while `renaming`    -> text(event string); a first byte below
//                                     0x20 or 0x7F is ignored
//   press on the field (NameField) -> caretToEnd
//   any other press                -> endRename(keep) first
//   the row gone at the next frame -> cancel (the window's state assembly
//                                     finds the row with findRow)
//   the editor closing             -> cancel
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/EditorOps.h"
#include "ui/editor/row_commands.h"
#include "ui/type/name_edit.h"

namespace levelsinline {

// The keys the field acts on; every other key is Other. The window maps
// Pugl's special keys (Left, Right, Home, End) itself and the rest through
// editKeyForChar.
enum class EditKey { Other, Return, Escape, Backspace, Delete, Left, Right, Home, End, A };

// A key event's character code: 13 or 10 Return, 27 Escape, 8 Backspace,
// 127 Delete, 'a' or 'A' the A of Control+A; anything else Other.
EditKey editKeyForChar(std::uint32_t code);

// The row among `n` rowRefs that `target` names: for this instance's row the
// first row marked isThis (wherever it now stands), otherwise the first row
// with the same slot and owner. -1 when there is none (the instance went
// away or its slot changed hands).
int findRow(const RowRef* rowRefs, std::size_t n, const RowRef& target);
inline int findRow(const std::vector<RowRef>& rowRefs, const RowRef& target) {
  return findRow(rowRefs.data(), rowRefs.size(), target);
}

struct RenameField {
  bool renaming = false;
  RowRef renameTarget;      // the row being renamed, as listed when the edit began
  duzo::NameEdit nameEdit;
  std::string nameBefore;   // the text the field opened with

  // Opens the field on list row `row` of the last drawn frame: lists the
  // rows as they are now, finds the pressed one among them by its identity
  // (the list may have changed since the frame that was clicked) and opens
  // the field on its current name, made safe and at most 39 bytes, with the
  // whole name selected. Nothing without ops, for a row outside rowRefs, or
  // when the pressed row's instance is no longer listed. True when the field
  // opened: the window then grabs the keyboard focus.
  bool beginRename(EditorOps* ops, const std::vector<RowRef>& rowRefs, int row);

  // Closes the field. With keep, and when the trimmed text differs from the
  // name the field opened with, delivers it: setUserName for this instance,
  // sendRename (slot, owner, text) for another, whose refusal is silent.
  // Nothing unless renaming.
  void endRename(EditorOps* ops, bool keep);

  // Closes the field without delivering anything (Escape, row gone, editor
  // closed).
  void cancel();

  // An editing key while renaming: Return keeps the name (endRename(true)),
  // Escape cancels, the others edit the text (Control+A selects all). True
  // when the key was one of them.
  bool key(EditorOps* ops, EditKey key, bool shift, bool control);

  // A text event while renaming: inserted when its first byte is at least
  // 0x20 and not 0x7F (control bytes inside are dropped, and a character
  // that does not fit in 39 bytes is refused whole). True when text went in.
  bool text(const char* utf8);

  // A press on the open field: caret to the end, no selection.
  void caretToEnd();
};

}  // namespace levelsinline
