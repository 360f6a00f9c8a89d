// The editor's event entry points and the press handler (see input_router.h for the wiring).
#include "ui/editor/input_router.h"

#include <limits>

namespace levelsinline {

using Ctrl = liui::PanelState::Ctrl;
using vuvir::shm::Cmd;

namespace {

// RowLock needs this check because it reads the row's locked flag itself, before rowCommand makes
// its own range check.
bool validRow(const std::vector<RowRef>& rowRefs, int row) {
  return row >= 0 && static_cast<std::size_t>(row) < rowRefs.size();
}

}  // namespace

// The qualified call reaches the free function; an unqualified one would find this member. Scale
// and offset must belong to the same drawn frame as hitMap, or the point is matched against the
// wrong regions.
liui::Hit EditorInput::controlAt(float x, float y) const {
  return levelsinline::controlAt(hitMap, panelScale, panelOffsetX, panelOffsetY, x, y);
}

Reaction EditorInput::buttonPress(EditorOps* ops, std::uint32_t button, double timeSeconds, float x,
                                  float y) {
  // Returning before the click tracker is asked keeps ignored presses out of the double click
  // detection.
  if (button != 0 || dragActive()) return {};
  const bool doubleClick = clicks.lastClickWasRecent(eventTimeMs(timeSeconds), x, y);
  return onPress(ops, x, y, doubleClick);
}

Reaction EditorInput::buttonRelease(EditorOps* ops, std::uint32_t button) {
  if (button != 0) return {};
  // Read before onRelease, which ends the drag; asked afterwards, the redraw would be lost.
  const bool wasActive = dragActive();
  onRelease(ops);
  return {wasActive, false};
}

Reaction EditorInput::motion(EditorOps* ops, float x, float y, bool shift) {
  // Hover stays as it was for the whole drag, since the pointer may cross other controls on its
  // way.
  if (dragActive()) {
    onDrag(ops, x, y, shift);
    return {true, false};
  }
  return {onMotion(x, y), false};
}

Reaction EditorInput::scroll(float x, float y, double dy) {
  if (!scrollsList(controlAt(x, y).ctrl)) return {};
  const std::int32_t step = wheelStep(dy);
  // Saturating: the state assembly clamps the value into the list anyway.
  if (step == 0 || (step < 0 && listScroll == std::numeric_limits<std::int32_t>::min()) ||
      (step > 0 && listScroll == std::numeric_limits<std::int32_t>::max())) {
    return {};
  }
  // The guard above tests just the two extreme values, which prevents signed overflow as long as a
  // step is one row; larger steps would need a wider check.
  listScroll += step;
  return {true, false};
}

Reaction EditorInput::keyPress(EditorOps* ops, EditKey key, bool shift, bool control) {
  if (!rename.renaming) return {};
  return {rename.key(ops, key, shift, control), false};
}

Reaction EditorInput::text(const char* utf8) {
  if (!rename.renaming) return {};
  return {rename.text(utf8), false};
}

bool EditorInput::hostKey(EditorOps* ops, bool down, char16_t key, int keyCode, int modifiers) {
  if (!rename.renaming) return false;
  const HostKeyAction a = hostKeyAction(key, keyCode, modifiers);
  switch (a.kind) {
    case HostKeyAction::Edit:
      // Only the press edits. The release is claimed without touching the text, so one stroke
      // edits once.
      return down ? rename.key(ops, a.key, a.shift, a.control) : true;
    case HostKeyAction::Text:
      // A character the field has no room for is refused, but still its own.
      if (down) rename.text(a.text);
      return true;
    default: return false;
  }
}

void EditorInput::close(EditorOps* ops) {
  rename.cancel();
  knob.end(ops);
  grip.end();
}

Reaction EditorInput::onPress(EditorOps* ops, float x, float y, bool doubleClick) {
  if (!ops) return {};
  // Looked up before an open rename is closed, because the hit decides whether the press belongs
  // to the field.
  const liui::Hit hit = controlAt(x, y);
  Reaction r;
  if (rename.renaming) {
    if (hit.ctrl == Ctrl::NameField) {
      rename.caretToEnd();
      return {true, false};
    }
    // The press is not used up by closing the field: it goes on to the switch, so one click
    // delivers the name and works the control under it. From here on results are merged into
    // r.redraw with |= so that this redraw survives a control that changes nothing.
    rename.endRename(ops, true);
    r.redraw = true;
  }
  const int row = hit.index;
  switch (hit.ctrl) {
    case Ctrl::Knob:
      if (!hit.knob) break;
      if (doubleClick) {
        r.redraw |= resetParam(ops, hit.index);
      } else {
        r.redraw |= knob.start(ops, hit.index, y);
      }
      break;
    case Ctrl::Capture: ops->requestCapture(); r.redraw = true; break;
    case Ctrl::Mode: ops->setMode(modeOfIndex(hit.index)); r.redraw = true; break;
    case Ctrl::Revert: ops->revert(); r.redraw = true; break;
    case Ctrl::CaptureAll:
    case Ctrl::CancelAll:
    case Ctrl::RevertAll:
    case Ctrl::LockAll: r.redraw |= groupButton(ops, rowRefs, hit.ctrl); break;
    // Toggles the instance's current state, whereas RowLock below goes by the state its row was
    // last shown with.
    case Ctrl::Lock: ops->setLocked(!ops->locked()); r.redraw = true; break;
    case Ctrl::RowMode: {
      const RowModeIndex m = splitRowMode(hit.index);
      r.redraw |= rowCommand(ops, rowRefs, m.row, Cmd::SetMode, static_cast<unsigned>(m.mode));
      break;
    }
    case Ctrl::RowCapture:
      r.redraw |= rowCommand(ops, rowRefs, row, rowCaptureCommand(rowRefs, row), 0);
      break;
    case Ctrl::RowName:
      // A single press on a name opens nothing, and focus is requested only after the field has
      // really opened.
      if (doubleClick && rename.beginRename(ops, rowRefs, row)) {
        r.redraw = true;
        r.grabFocus = true;
      }
      break;
    case Ctrl::RowLock:
      if (validRow(rowRefs, row)) {
        const bool shownLocked = rowRefs[static_cast<std::size_t>(row)].locked;
        r.redraw |= rowCommand(ops, rowRefs, row, Cmd::Lock, shownLocked ? 0u : 1u);
      }
      break;
    case Ctrl::Resize:
      grip.start(x, panelScale);
      break;
    default: break;  // None, Readout, NameField, List
  }
  return r;
}

void EditorInput::onRelease(EditorOps* ops) {
  // At most one drag runs, as buttonPress refuses presses during a drag, so a grip drag leaves no
  // knob gesture to end.
  if (grip.resizing) {
    grip.end();
    return;
  }
  knob.end(ops);
}

bool EditorInput::onMotion(float x, float y) {
  const liui::Hit hit = controlAt(x, y);
  // The index counts too: moving from the lock of row 2 to the lock of row 3 keeps the same ctrl
  // but changes the hover.
  const bool changed = hit.ctrl != hoverCtrl || hit.index != hoverIndex;
  hoverCtrl = hit.ctrl;
  hoverIndex = hit.index;
  return changed;
}

void EditorInput::onDrag(EditorOps* ops, float x, float y, bool shift) {
  if (grip.resizing) {
    grip.drag(ops, x);
    return;
  }
  knob.drag(ops, y, shift, panelScale);
}

}  // namespace levelsinline
