// The tracks of the instance list, as every frame and the input rules list
// them: every live slot of the registry in slot order, with this instance's
// own row read from the instance now (not from its last published record),
// or this instance first when its slot is not listed (the registry closed,
// no slot, or its row not published yet).
#pragma once

#include <string>

#include "plugin/EditorOps.h"
#include "ui/editor/row_commands.h"
#include "vuvir/shm/listing.h"

namespace levelsinline {

struct ListedRows {
  int count = 0;
  RowRef refs[vuvir::shm::kSlotCount + 1];
  vuvir::shm::ShownRow rows[vuvir::shm::kSlotCount + 1];  // same order as refs
  vuvir::shm::ShownRow own;  // this instance's row (also among rows)
  std::string ownName;       // its whole name (a row's is cut to 39 bytes)
};

// Fills `out` (its name buffer reused); `now` in whole seconds decides which
// slots are live.
void listRows(EditorOps& ops, long long now, ListedRows& out);

}  // namespace levelsinline
