// The panel state of one frame: the instance's knobs and live values, every
// live instance of the registry as a list row (read as `levelsinline
// instances` reads them: vuvir/shm/listing.h), the group flags, the rename
// field's row, the list's scroll position, and the hover hint.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "plugin/LevelsInLine.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/panel/hints.h"
#include "vuvir/analysis.h"
#include "vuvir/shm/listing.h"

namespace {

constexpr int kKnobs = 5;
constexpr int32_t kVisibleRows = 6;
// The caret is lit and dark by turns, this long each (25 frames of 60 Hz).
constexpr double kCaretPhaseSeconds = 25.0 / 60.0;

// This instance's row from its live values (the state's own fields, already
// filled from the snapshot).
void ownRow(liui::PanelState::Row& r, const liui::PanelState& s, const LevelsInLine::Snapshot& snap) {
  r.name.assign(snap.name);
  r.isThis = true;
  r.mode = s.mode;
  r.capture = s.capture;
  r.progress = s.progress;
  r.hasResult = s.hasResult;
  r.heard = s.heard;
  r.stagedAs = s.stagedAs;
  r.gainDb = s.gainDb;
  r.trimDb = s.trimDb;
  r.peakHeld = s.peakHeld;
  r.closeCall = s.closeCall;
  r.inGroup = snap.inGroup;
  r.groupApplied = snap.groupApplied;
  r.locked = s.locked;
}

void publishedRow(liui::PanelState::Row& r, const vuvir::shm::ShownRow& p) {
  r.name.assign(p.name);
  r.isThis = false;
  r.mode = p.mode;
  r.capture = p.capture;
  r.progress = p.progress;
  r.hasResult = p.hasResult;
  r.heard = p.heard;
  r.stagedAs = p.stagedAs;
  r.gainDb = p.gainDb;
  r.trimDb = p.trimDb;
  r.peakHeld = p.peakHeld;
  r.closeCall = p.closeCall;
  r.inGroup = p.inGroup;
  r.groupApplied = p.groupApplied;
  r.locked = p.locked;
}

}  // namespace

void LevelsInLineUI::buildState(liui::PanelState& state, std::vector<RowRef>& rowRefs) {
  if (!plugin) return;
  // Every field is assigned: a state reused from an earlier frame keeps its
  // buffers, and a steady frame allocates nothing.

  // 1. Knobs.
  for (int i = 0; i < kKnobs && i < plugin->NParams(); ++i) {
    const iplug::IParam* p = plugin->GetParam(i);
    if (!p) continue;
    state.knobNorm[i] = static_cast<float>(std::clamp(p->GetNormalized(), 0.0, 1.0));
    std::string& text = state.knobText[i];
    p->GetDisplay(text);
    const char* label = p->GetLabel();
    if (label && *label) text.append(" ").append(label);
  }

  // 2. This instance's live values.
  LevelsInLine::Snapshot& snap = snapshotScratch;
  plugin->snapshot(snap);
  state.name.assign(snap.name);
  state.mode = snap.mode;
  state.capture = snap.capture;
  state.progress = snap.progress;
  state.hasResult = snap.hasResult;
  state.heard = snap.heard;
  state.stagedAs = snap.stagedAs;
  state.rmsDb = static_cast<float>(snap.rmsDb);
  state.peakDb = static_cast<float>(snap.peakDb);
  state.targetDb = static_cast<float>(snap.targetDb);
  state.gainDb = static_cast<float>(snap.gainDb);
  state.trimDb = static_cast<float>(snap.trimDb);
  state.peakHeld = snap.peakHeld;
  state.canRevert = snap.canRevert;
  state.locked = snap.locked;

  // 3. Close call: within one step of the line between the two kinds.
  state.closeCall = snap.hasResult && vuvir::isCloseCall(snap.density, snap.spreadDb);

  // 4.-6. The registry's live slots, in slot order; the list always holds
  // this instance (first, when its slot is not listed).
  rowRefs.clear();
  const vuvir::shm::Client& client = plugin->registryClient();
  state.shared = client.opened;
  const long long now = static_cast<long long>(std::time(nullptr));
  vuvir::shm::LiveSlot live[vuvir::shm::kSlotCount];
  int n = 0;
  const int32_t mine = client.slot.load();
  if (const vuvir::shm::Registry* seg = vuvir::shm::usableSegment(client)) n = vuvir::shm::listLive(*seg, now, live);
  const bool listed = std::any_of(live, live + n, [&](const vuvir::shm::LiveSlot& l) { return l.slot == mine; });
  state.rows.resize(static_cast<std::size_t>(n) + (listed ? 0 : 1));
  std::size_t at = 0;
  if (!listed) {
    ownRow(state.rows[at++], state, snap);
    rowRefs.push_back(RowRef{-1, 0, true, state.capture, state.locked});
  }
  for (int i = 0; i < n; ++i) {
    liui::PanelState::Row& row = state.rows[at++];
    const bool isThis = live[i].slot == mine;
    if (isThis) {
      ownRow(row, state, snap);
    } else {
      publishedRow(row, vuvir::shm::shownRow(live[i].info));
    }
    rowRefs.push_back(RowRef{live[i].slot, live[i].owner, isThis, row.capture, row.locked});
  }

  // 7. Group flags.
  const vuvir::shm::GroupFlags flags = vuvir::shm::groupFlags(state.rows.data(), state.rows.size());
  state.groupStaged = flags.groupStaged;
  state.groupRedo = flags.groupRedo;
  state.anyUnlocked = flags.anyUnlocked;

  // 8. The rename field stays on its row, wherever that row now stands.
  levelsinline::RenameField& rename = in.rename;
  state.editRow = -1;
  state.editCaret = state.editSelFrom = state.editSelTo = 0;
  state.caretOn = true;
  if (rename.renaming) {
    const int32_t r = levelsinline::findRow(rowRefs, rename.renameTarget);
    if (r >= 0) {
      const duzo::NameEdit& field = rename.nameEdit;
      state.editRow = r;
      state.editText.assign(field.text);
      state.editCaret = field.caret;
      state.editSelFrom = std::min(field.caret, field.anchor);
      state.editSelTo = std::max(field.caret, field.anchor);
      const double t = levelsinline::FrameBudget::shared().now();
      if (caretSince < 0) caretSince = t;
      state.caretOn = std::fmod(t - caretSince, 2 * kCaretPhaseSeconds) < kCaretPhaseSeconds;
      if (in.listScroll > r)
        in.listScroll = r;
      else if (in.listScroll + kVisibleRows <= r)
        in.listScroll = r - (kVisibleRows - 1);
    } else {
      // The instance went away or its slot changed hands: nothing delivered.
      rename.cancel();
    }
  }
  if (!rename.renaming) {
    caretSince = -1;
    state.editText.clear();
  }

  // 9. Scroll limit.
  const auto count = static_cast<int32_t>(state.rows.size());
  int32_t& scroll = in.listScroll;
  scroll = scroll < 0 ? 0 : std::min(scroll, std::max(count, kVisibleRows) - kVisibleRows);
  state.listTop = scroll;

  // 10. Hover and the info line.
  state.hoverCtrl = in.hoverCtrl;
  state.hoverIndex = in.hoverIndex;
  const char* hint = liui::hintFor(state, in.hoverCtrl, in.hoverIndex);
  state.info.assign(hint ? hint : liui::defaultHint(state));

  // 11.
  state.product.assign("LevelsInLine");
}
