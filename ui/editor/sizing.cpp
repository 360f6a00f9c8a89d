// Following the host's container: the drawing sizes at every look, and the
// stored editor size once the container has kept a size for half a second.
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/editor/window_glue.h"

namespace {

constexpr int kSmallestContainer = 2;

}  // namespace

void LevelsInLineUI::followParentSize() {
  EditorWindowGlue& g = glue();
  g.refresh();  // one reading of the window system for the whole look
  // X11 has no automatic resizing: the view is made to fill its parent here,
  // also during a grip drag, so the panel grows with the host's window as
  // the drag's requests resize it (its configure events give the drawing
  // sizes then).
  g.fillParent();
  // During a grip drag the window's size is the drag's to set: the host's
  // container is neither followed nor measured.
  if (in.grip.resizing) return;
  int w = 0, h = 0;
  if (g.parentPointSize(ops_ ? ops_->viewScaleFactor() : 1.0, w, h) && w >= kSmallestContainer && h >= kSmallestContainer)
    externalSizeTick(static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (g.surfaceBackingRect(w, h) && w > 0 && h > 0) {
    surfaceWidth = static_cast<float>(w);
    surfaceHeight = static_cast<float>(h);
  }
  int x = 0, y = 0, top = 0;
  if (g.visibleBackingRect(x, y, w, h, top) && w > 0 && h > 0) {
    drawWidth = static_cast<float>(w);
    drawHeight = static_cast<float>(h);
  } else if (g.windowContentPixelSize(w, h) && w > 0 && h > 0) {
    drawWidth = static_cast<float>(w);
    drawHeight = static_cast<float>(h);
  }
}

void LevelsInLineUI::externalSizeTick(unsigned width, unsigned height) {
  if (!ops_ || in.grip.resizing) return;
  using Kind = levelsinline::HostFollower::Action::Kind;
  int storedW = 0, storedH = 0;
  ops_->storedEditorSize(storedW, storedH);
  const levelsinline::HostFollower::Action a = follower.observe(
      static_cast<int32_t>(width), static_cast<int32_t>(height), levelsinline::FrameBudget::shared().now(), storedW,
      storedH);
  switch (a.kind) {
    case Kind::AskForStored: ops_->askHostForStoredSize(a.containerWidth, a.containerHeight); break;
    case Kind::Adopt: ops_->adoptEditorSize(a.width, a.height); break;
    case Kind::None: break;
  }
}
