// Commands to listed instances, Lock all and the group buttons (see row_commands.h).
#include "ui/editor/row_commands.h"

#include "ui/editor/row_listing.h"
#include "vuvir/shm/commands.h"

namespace levelsinline {

using vuvir::shm::Cmd;
using Ctrl = liui::PanelState::Ctrl;

RowModeIndex splitRowMode(std::int32_t index) {
  // Integer division truncates towards zero, so a negative index would
  // otherwise land on row 0 with a negative mode.
  if (index < 0) return {};
  // Index 7 gives row 7 / 3 = 2 and mode 7 - 6 = 1.
  const std::int32_t row = index / 3;
  return {row, index - 3 * row};
}

vuvir::Mode modeOfIndex(std::int32_t index) { return vuvir::clampMode(index); }

Cmd rowCaptureCommand(const std::vector<RowRef>& rowRefs, int row) {
  // The fallback has no effect in onPress, because rowCommand refuses the same row index.
  if (row < 0 || static_cast<std::size_t>(row) >= rowRefs.size()) return Cmd::Capture;
  return rowRefs[static_cast<std::size_t>(row)].capture == 1 ? Cmd::Cancel : Cmd::Capture;
}

vuvir::shm::Registry* reachableSegment(EditorOps* ops) { return ops ? ops->registry() : nullptr; }

bool rowCommand(EditorOps* ops, const std::vector<RowRef>& rowRefs, int row, Cmd cmd, unsigned arg) {
  if (!ops || row < 0 || static_cast<std::size_t>(row) >= rowRefs.size()) return false;
  const RowRef ref = rowRefs[static_cast<std::size_t>(row)];
  // For another instance, true means the command was posted, not that it has been carried out.
  // This instance's row goes past this line and needs no registry.
  if (!ref.isThis) return vuvir::shm::postCommand(reachableSegment(ops), ref.slot, ref.owner, cmd, arg);
  switch (cmd) {
    case Cmd::SetMode: ops->setMode(vuvir::clampMode(arg)); return true;
    case Cmd::Capture: ops->requestCapture(); return true;
    case Cmd::Cancel: ops->requestCancel(); return true;
    case Cmd::Revert: ops->revert(); return true;
    case Cmd::Lock: ops->setLocked(arg != 0); return true;
    default: return false;
  }
}

bool anyUnlockedNow(const std::vector<RowRef>& rowRefs) {
  for (const RowRef& r : rowRefs) {
    if (!r.locked) return true;
  }
  return false;
}

void lockAll(EditorOps* ops, const std::vector<RowRef>& rowRefs, bool lock) {
  if (!ops) return;
  for (const RowRef& r : rowRefs) {
    // Tested before the slot, because this instance's row has slot -1 while unlisted and must
    // still be locked.
    if (r.isThis) {
      ops->setLocked(lock);
    } else if (r.slot >= 0) {
      vuvir::shm::postCommand(reachableSegment(ops), r.slot, r.owner, Cmd::Lock, lock ? 1u : 0u);
    }
  }
}

bool groupButton(EditorOps* ops, const std::vector<RowRef>& rowRefs, Ctrl ctrl) {
  // Also covers null ops, for which reachableSegment returns null, so the cases below can
  // dereference ops.
  if (!reachableSegment(ops)) return false;
  switch (ctrl) {
    case Ctrl::CaptureAll: return vuvir::shm::captureAll(reachableSegment(ops), ops->now());
    case Ctrl::CancelAll: return vuvir::shm::cancelAll(reachableSegment(ops));
    case Ctrl::RevertAll: {
      // Revert all or Redo all, as the rows are now.
      ListedRows fresh;
      // The fresh rows serve only to work out the flag; which slots are reverted is left to
      // revertAll.
      listRows(*ops, ops->now(), fresh);
      const vuvir::shm::GroupFlags flags = vuvir::shm::groupFlags(fresh.rows, static_cast<std::size_t>(fresh.count));
      return vuvir::shm::revertAll(reachableSegment(ops), flags.groupRedo);
    }
    // The direction is settled once, before any row is changed. Rows shown locked, unlocked,
    // locked are all told to lock; once all three show locked, the next press unlocks them.
    case Ctrl::LockAll: lockAll(ops, rowRefs, anyUnlockedNow(rowRefs)); return true;
    default: return false;
  }
}

}  // namespace levelsinline
