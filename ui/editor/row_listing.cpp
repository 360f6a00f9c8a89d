/*
 * Merges the instance's own row with the registry's live slots into two parallel arrays,
 * identities and shown rows, filled in step.
 */
#include "ui/editor/row_listing.h"

namespace levelsinline {

void listRows(EditorOps& ops, long long now, ListedRows& out) {
  ops.ownRow(out.own, out.ownName);
  vuvir::shm::LiveSlot live[vuvir::shm::kSlotCount];
  int n = 0;
  if (const vuvir::shm::Registry* seg = ops.registry()) n = vuvir::shm::listLive(*seg, now, live);
  const int32_t mine = ops.registrySlot();
  bool listed = false;
  for (int i = 0; i < n; ++i) listed = listed || live[i].slot == mine;
  out.count = 0;
  const auto add = [&](const RowRef& ref, const vuvir::shm::ShownRow& row) {
    out.refs[out.count] = ref;
    out.rows[out.count] = row;
    ++out.count;
  };
  // Added first, this row can bring the total to one more than kSlotCount, hence the extra element
  // in both arrays.
  if (!listed) add(RowRef{-1, 0, true, out.own.capture, out.own.locked}, out.own);
  for (int i = 0; i < n; ++i) {
    const bool isThis = live[i].slot == mine;
    const vuvir::shm::ShownRow row = isThis ? out.own : vuvir::shm::shownRow(live[i].info);
    add(RowRef{live[i].slot, live[i].owner, isThis, row.capture, row.locked}, row);
  }
}

}  // namespace levelsinline
