// Opening, editing and closing the rename field, and delivering the name (see input_rename.h).
#include "ui/editor/input_rename.h"

#include "ui/editor/row_listing.h"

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

int findRow(const RowRef* rowRefs, std::size_t n, const RowRef& target) {
  for (std::size_t i = 0; i < n; ++i) {
    const RowRef& r = rowRefs[i];
    if (target.isThis ? r.isThis : (r.slot == target.slot && r.owner == target.owner)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool RenameField::beginRename(EditorOps* ops, const std::vector<RowRef>& rowRefs, int row) {
  if (!ops || row < 0 || static_cast<std::size_t>(row) >= rowRefs.size()) return false;
  // The row index comes from the last drawn frame; the list may have changed
  // since (an instance came or went), so the pressed row is looked up again
  // by its identity in the rows as they are now.
  ListedRows fresh;
  listRows(*ops, ops->now(), fresh);
  const int found = findRow(fresh.refs, static_cast<std::size_t>(fresh.count), rowRefs[static_cast<std::size_t>(row)]);
  if (found < 0) return false;
  renameTarget = fresh.refs[found];
  renaming = true;
  // The field holds only what it can send: a name read from another process
  // may be cut inside a character or carry control bytes, and a host's track
  // name may be longer than a registry name. nameBefore is that same text,
  // so Return without an edit delivers nothing.
  duzo::neOpen(nameEdit, fresh.rows[found].name, duzo::kNameEditLimit);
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
  } else {
    ops->sendRename(target.slot, target.owner, trimmed.c_str());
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
