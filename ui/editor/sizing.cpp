// Following the host's container: the drawing sizes every tick, and the
// stored editor size once the container has kept a size for half a second.
#include <cstdlib>

#include "plugin/LevelsInLine.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/window_glue.h"

namespace {

constexpr int32_t kSettleTicks = 30;  // half a second at 60 Hz
constexpr int32_t kCloseEnough = 16;  // points, in each dimension
constexpr int kSmallestContainer = 2;

bool close(int32_t aw, int32_t ah, int32_t bw, int32_t bh) {
  return std::abs(aw - bw) <= kCloseEnough && std::abs(ah - bh) <= kCloseEnough;
}

}  // namespace

void LevelsInLineUI::followParentSize() {
  EditorWindowGlue& g = glue();
  g.refresh();  // one reading of the window system for the whole tick
  // X11 has no automatic resizing: the view is made to fill its parent here,
  // also during a grip drag, so the panel grows with the host's window as
  // the drag's requests resize it (its configure events give the drawing
  // sizes then).
  g.fillParent();
  // During a grip drag the window's size is the drag's to set: the host's
  // container is neither followed nor measured.
  if (in.grip.resizing) return;
  int w = 0, h = 0;
  if (g.parentPointSize(viewScale(), w, h) && w >= kSmallestContainer && h >= kSmallestContainer)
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
  if (!plugin || in.grip.resizing) return;
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (w != hostSeenWidth || h != hostSeenHeight) {
    hostSeenWidth = w;
    hostSeenHeight = h;
    hostStableTicks = 0;
    return;
  }
  if (hostStableTicks > kSettleTicks) return;
  if (++hostStableTicks != kSettleTicks) return;

  const int32_t storedW = plugin->storedEditorWidth(), storedH = plugin->storedEditorHeight();
  switch (hostSizeMode) {
    case 0:
      hostCommittedWidth = w;
      hostCommittedHeight = h;
      if (storedW > 0 && storedH > 0 && !close(storedW, storedH, w, h)) {
        // The host did not open the view at the stored size: ask for it once.
        plugin->SetEditorSize(w, h);
        plugin->EditorResizeFromUI(storedW, storedH, true);
        hostStableTicks = 0;
        hostSizeMode = 1;
      } else {
        hostSizeMode = 2;
      }
      break;
    case 1:
      // Whatever the host made of the request, its container is the size.
      hostCommittedWidth = w;
      hostCommittedHeight = h;
      hostSizeMode = 2;
      break;
    default: {
      if (close(w, h, hostCommittedWidth, hostCommittedHeight)) return;
      hostCommittedWidth = w;
      hostCommittedHeight = h;
      // Adopt the host's width; the panel is letterboxed in the container.
      // The same values go to the framework, so nothing is asked of the host.
      const int32_t adoptedH = (w * 440 + 360) / 720;
      plugin->storeEditorSize(w, adoptedH);
      plugin->SetEditorSize(w, adoptedH);
      plugin->EditorResizeFromUI(w, adoptedH, true);
      break;
    }
  }
}
