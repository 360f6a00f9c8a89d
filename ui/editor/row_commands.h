// Commands from the editor to the listed instances: the identity of a listed
// row (RowRef), one command to one row (directly for this instance, through
// its slot's command word for another), Lock all / Unlock all, the group
// buttons, and the index arithmetic of the rows' mode switches.
//
// Nothing here reaches an instance other than the one a row named when it was
// listed: a command for another instance is written only while its slot still
// carries the owner token read at listing time (vuvir::shm::postCommand), and
// a row index outside the current rows does nothing. Failures are silent; the
// next frame shows the real state.
//
// Wiring (all from the press handler, EditorInput::onPress):
//   RowMode hit (index)   -> splitRowMode(index), then rowCommand(SetMode, mode)
//   RowCapture hit (row)  -> rowCaptureCommand(rowRefs, row), then rowCommand
//   RowLock hit (row)     -> rowCommand(row, Cmd::Lock, shown locked ? 0 : 1)
//   CaptureAll, CancelAll, RevertAll, LockAll -> groupButton
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/EditorOps.h"
#include "ui/panel/panel_state.h"
#include "vuvir/shm/layout.h"

namespace levelsinline {

// The identity of one listed row, in the order of the assembled rows.
struct RowRef {
  std::int32_t slot = -1;     // registry slot 0..63; -1 for this instance's row when not listed
  std::uint64_t owner = 0;    // the slot's owner token read while listing; 0 with slot -1
  bool isThis = false;        // the row is the instance that owns this editor
  std::int32_t capture = 0;   // capture state as shown (1 while listening)
  bool locked = false;        // locked state as shown

  bool operator==(const RowRef&) const = default;
};

// A row's mode switch registers index row * 3 + mode.
struct RowModeIndex {
  std::int32_t row = -1;  // -1 for a negative index (no row)
  std::int32_t mode = 0;  // 0..2
};
RowModeIndex splitRowMode(std::int32_t index);

// The mode of this instance's own mode switch: the index limited to 0..2.
vuvir::Mode modeOfIndex(std::int32_t index);

// The command of a row's capture button: Cancel while the row shows
// listening, else Capture (Capture for a row index outside the list).
vuvir::shm::Cmd rowCaptureCommand(const std::vector<RowRef>& rowRefs, int row);

// The segment group actions and commands go through: the instance's client
// when it is open with a mapped segment, else null ("unreachable").
vuvir::shm::Registry* reachableSegment(EditorOps* ops);

// Performs `cmd` with `arg` on the instance of `row`. This instance's row:
// SetMode -> setMode(arg limited to 0..2), Capture -> requestCapture(),
// Cancel -> requestCancel(), Revert -> revert(), Lock -> setLocked(arg != 0),
// other codes nothing. Another row: posted into its slot's command word
// (lockCmd for Lock, cmd otherwise) by compare-and-swap with the next
// sequence number, only while the registry is reachable and the slot still
// has the row's owner. Nothing without `ops` or for a row index outside
// rowRefs. True when carried out or posted.
bool rowCommand(EditorOps* ops, const std::vector<RowRef>& rowRefs, int row, vuvir::shm::Cmd cmd,
                unsigned arg);

// True when some row shows unlocked (false for no rows).
bool anyUnlockedNow(const std::vector<RowRef>& rowRefs);

// Locks (or unlocks) every listed instance, in row order: this instance's row
// directly, every other row with a slot through its lockCmd word (skipped
// when its slot changed hands). Nothing without `ops`.
void lockAll(EditorOps* ops, const std::vector<RowRef>& rowRefs, bool lock);

// The group buttons: CaptureAll, CancelAll, RevertAll, LockAll. Nothing at
// all while the registry is unreachable (not even for this instance), and
// nothing for any other control. RevertAll lists the rows as they are now to
// learn whether the group button reads "Redo all". LockAll locks everything
// when any row shows unlocked, else unlocks everything. True when the action
// was taken.
bool groupButton(EditorOps* ops, const std::vector<RowRef>& rowRefs, liui::PanelState::Ctrl ctrl);

}  // namespace levelsinline
