// Opening, editing and closing the rename field, and delivering the name (see input_rename.h).
#include "ui/editor/input_rename.h"

#include "ui/panel/panel_state.h"
#include "vuvir/shm/client.h"

namespace levelsinline {

EditKey editKeyForChar(std::uint32_t code) {
  switch (code) {
    case 13:
    case 10: return EditKey::Return;
    case 27: return EditKey::Escape;
    case 8: return EditKey::Backspace;
    case 127: return EditKey::Delete;
    case 'a':
    case 'A': return EditKey::A;
    default: return EditKey::Other;
  }
}

int findRow(const std::vector<RowRef>& rowRefs, const RowRef& target) {
  for (std::size_t i = 0; i < rowRefs.size(); ++i) {
    const RowRef& r = rowRefs[i];
    if (target.isThis ? r.isThis : (r.slot == target.slot && r.owner == target.owner)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool RenameField::beginRename(EditorOps* ops, std::vector<RowRef>& rowRefs, int row) {
  if (!ops || row < 0 || static_cast<std::size_t>(row) >= rowRefs.size()) return false;
  // The row index comes from the last drawn frame; the fresh state below may
  // list the instances differently (one came or went), so the pressed row is
  // looked up again by its identity rather than by its position.
  // rowRefs goes back to the rows of the last drawn frame afterwards, so
  // that the row indices of its hit map keep naming the same instances until
  // the next frame is drawn.
  const std::vector<RowRef> shown = rowRefs;
  const RowRef pressed = shown[static_cast<std::size_t>(row)];
  liui::PanelState state;
  ops->buildState(state);
  const int found = findRow(rowRefs, pressed);
  const bool listed = found >= 0 && static_cast<std::size_t>(found) < state.rows.size() &&
                      static_cast<std::size_t>(found) < rowRefs.size();
  if (listed) renameTarget = rowRefs[static_cast<std::size_t>(found)];
  rowRefs = shown;
  if (!listed) return false;
  renaming = true;
  // The field holds only what it can send: a name read from another process
  // may be cut inside a character or carry control bytes, and a host's track
  // name may be longer than a registry name. nameBefore is that same text,
  // so Return without an edit delivers nothing.
  duzo::neOpen(nameEdit, state.rows[static_cast<std::size_t>(found)].name, duzo::kNameEditLimit);
  nameBefore = nameEdit.text;
  return true;
}

void RenameField::endRename(EditorOps* ops, bool keep) {
  if (!renaming) return;
  const std::string trimmed = duzo::neTrim(nameEdit.text);
  const RowRef target = renameTarget;
  cancel();
  if (!keep || !ops || !liui::renameChangesAnything(nameBefore, trimmed)) return;
  if (target.isThis) {
    ops->setUserName(trimmed);
  } else if (vuvir::shm::Client* client = ops->registryClient()) {
    client->sendRename(target.slot, target.owner, trimmed.c_str(), ops->now());
  }
}

void RenameField::cancel() {
  renaming = false;
  duzo::neClear(nameEdit);
}

bool RenameField::key(EditorOps* ops, EditKey key, bool shift, bool control) {
  if (!renaming) return false;
  switch (key) {
    case EditKey::Return: endRename(ops, true); return true;
    case EditKey::Escape: cancel(); return true;
    case EditKey::Backspace: duzo::neBackspace(nameEdit); return true;
    case EditKey::Delete: duzo::neDelete(nameEdit); return true;
    case EditKey::Left: duzo::neLeft(nameEdit, shift); return true;
    case EditKey::Right: duzo::neRight(nameEdit, shift); return true;
    case EditKey::Home: duzo::neHome(nameEdit, shift); return true;
    case EditKey::End: duzo::neEnd(nameEdit, shift); return true;
    case EditKey::A:
      if (!control) return false;
      duzo::neSelectAll(nameEdit);
      return true;
    default: return false;
  }
}

bool RenameField::text(const char* utf8) {
  if (!renaming || !utf8) return false;
  const auto first = static_cast<unsigned char>(utf8[0]);
  if (first < 0x20 || first == 0x7F) return false;
  return duzo::neInsert(nameEdit, utf8, duzo::kNameEditLimit);
}

void RenameField::caretToEnd() {
  nameEdit.caret = nameEdit.anchor = static_cast<std::int32_t>(nameEdit.text.size());
}

}  // namespace levelsinline
