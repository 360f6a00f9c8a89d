// The panel state of one frame: the instance's knobs and own track, every
// live instance of the registry as a list row (listed as every frame and the
// input rules list them: row_listing.h), the group flags, the rename field's
// row, the list's scroll position, and the hover hint.
#include <algorithm>
#include <cmath>

#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/panel/hints.h"

namespace {

constexpr int kKnobs = 5;
constexpr int32_t kVisibleRows = 6;
// The caret is lit and dark by turns, this long each (25 frames of 60 Hz).
constexpr double kCaretPhaseSeconds = 25.0 / 60.0;

// A track as the panel shows it, from a row as the registry carries it: the
// one mapping between the two, for this instance's track and every row.
void showRow(liui::PanelState::Row& r, const vuvir::shm::ShownRow& p, bool isThis) {
  r.name.assign(p.name);
  r.isThis = isThis;
  r.mode = p.mode;
  r.capture = p.capture;
  r.progress = p.progress;
  r.hasResult = p.hasResult;
  r.heard = p.heard;
  r.stagedAs = p.stagedAs;
  r.rmsDb = p.rmsDb;
  r.peakDb = p.peakDb;
  r.targetDb = p.targetDb;
  r.gainDb = p.gainDb;
  r.trimDb = p.trimDb;
  r.peakHeld = p.peakHeld;
  r.canRevert = p.canRevert;
  r.closeCall = p.closeCall;
  r.inGroup = p.inGroup;
  r.groupApplied = p.groupApplied;
  r.locked = p.locked;
}

}  // namespace

void LevelsInLineUI::buildState(liui::PanelState& state, std::vector<RowRef>& rowRefs) {
  if (!ops_) return;
  // Every field is assigned: a state reused from an earlier frame keeps its
  // buffers, and a steady frame allocates nothing.

  // 1. Knobs.
  for (int i = 0; i < kKnobs && i < ops_->paramCount(); ++i) {
    double norm = 0;
    ops_->paramNormalized(i, norm);
    state.knobNorm[i] = static_cast<float>(norm);
    ops_->paramText(i, state.knobText[i]);
  }

  // 2.-6. This instance and the rows of the list.
  levelsinline::listRows(*ops_, ops_->now(), listed);
  showRow(state.self, listed.own, true);
  state.self.name.assign(listed.ownName);
  state.shared = ops_->registryOpen();
  state.rows.resize(static_cast<std::size_t>(listed.count));
  rowRefs.assign(listed.refs, listed.refs + listed.count);
  for (int i = 0; i < listed.count; ++i) showRow(state.rows[i], listed.rows[i], listed.refs[i].isThis);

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
