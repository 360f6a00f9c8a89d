// The editor's frames on the host's UI thread: the timer's tick, the
// connection's input, and when a frame is drawn, handed to the renderer and
// presented.
#include <algorithm>
#include <chrono>

#define GL_GLEXT_PROTOTYPES 1
extern "C" {
#include <pugl/gl.h>
#include <pugl/pugl.h>
}

#include "nanovg.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_glue.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/editor/window_glue.h"
#include "ui/panel/panel_draw.h"

namespace {

constexpr float kDesignWidth = 720, kDesignHeight = 440;
// Frames this soon after input show its effects (the other instances take
// a command at their next idle step): they go first.
constexpr double kInputEffectSeconds = 0.5;
// How often the view looks at its window when nothing else asks it to.
constexpr double kLookSeconds = 0.1;
constexpr double kHiddenLookSeconds = 0.25;

double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void* displayOf(PuglWorld* w) { return w ? puglGetNativeWorld(w) : nullptr; }

}  // namespace

void LevelsInLineUI::tick() {
  if (!running.load() || !world) return;
  const double start = steadyNow();
  levelsinline::FrameBudget& budget = levelsinline::FrameBudget::shared();
  const double now = budget.now();
  // Looking at the window costs round trips to the X server: a visible view
  // looks ten times a second, and at every tick while a grip drag changes
  // its size; a hidden one four times a second and otherwise costs nothing
  // (its events come through the connection's descriptor; an expose brings
  // the next look at once).
  const bool look = now >= nextLook || (visible && in.grip.resizing);
  if (!visible && !look) return;
  {
    X11ErrorTrap trap(displayOf(world));
    if (look) {
      followParentSize();
      // On X11 the GL context needs no re-binding after moves and resizes;
      // what counts is whether the view can be seen: a hidden or minimised
      // window draws nothing.
      int hasWindow = 0, w = 0, h = 0;
      const bool wasVisible = visible;
      visible = view && glue().glViewVisible(hasWindow, w, h);
      if (visible && !wasVisible) exposed = true;  // shown again: drawn again
      nextLook = now + (visible ? kLookSeconds : kHiddenLookSeconds);
    }
    // Xlib reads its socket on every event pass: only when there is
    // something to read (a host that watches the descriptor calls
    // processEvents for it anyway).
    if (X11InputWaiting(displayOf(world))) puglUpdate(world, 0);
    settleFocus();
    if (visible) {
      advanceFrames();
    } else {
      budget.drop(this);
    }
  }
  takeQueuedEvents();
  accountCall(start);
}

void LevelsInLineUI::processEvents() {
  // Always read the connection, even when not running: an unread descriptor
  // stays readable and would keep the host's loop calling.
  if (!world) return;
  const double start = steadyNow();
  {
    X11ErrorTrap trap(displayOf(world));
    puglUpdate(world, 0);
    settleFocus();
    // Input goes first: its frame is drawn now when the budget allows.
    if (running.load() && visible && (answeringInput(levelsinline::FrameBudget::shared().now()) || exposed))
      advanceFrames();
  }
  takeQueuedEvents();
  accountCall(start);
}

void LevelsInLineUI::takeQueuedEvents() {
  // The trap's closing round trip reads whatever arrived meanwhile into the
  // connection's queue, where the descriptor no longer shows it: handled
  // now, not at the next tick. Once: what the second round trip reads waits.
  if (!world || !X11EventsQueued(displayOf(world))) return;
  X11ErrorTrap trap(displayOf(world));
  puglUpdate(world, 0);
  settleFocus();
}

void LevelsInLineUI::noteInput() { inputAt = levelsinline::FrameBudget::shared().now(); }

bool LevelsInLineUI::answeringInput(double now) const { return now - inputAt < kInputEffectSeconds; }

int LevelsInLineUI::connectionFd() const { return X11ConnectionFd(displayOf(world)); }

void LevelsInLineUI::accountCall(double start) {
  const double took = steadyNow() - start;
  stats.longestTick = std::max(stats.longestTick, took);
  stats.uiSeconds += took;
  // All of it counts against the budget, frames or not.
  levelsinline::FrameBudget::shared().spent(took);
}

void LevelsInLineUI::advanceFrames() {
  if (!view || !ops_ || !vg) return;
  if (presenter.pending() && !presentFinished()) return;  // one frame at a time
  levelsinline::FrameBudget& budget = levelsinline::FrameBudget::shared();
  if (!nextDiffers()) {
    budget.drop(this);
    return;
  }
  if (!budget.mayDraw(this, answeringInput(budget.now()) || exposed)) return;
  drawNext();
}

bool LevelsInLineUI::presentFinished() {
  const double start = steadyNow();
  if (puglEnterContext(view) != PUGL_SUCCESS) {
    presenter.drop();
    return true;
  }
  const bool done = presenter.finished();
  if (done) presenter.present(displayOf(world), puglGetNativeView(view));
  (void)puglLeaveContext(view);
  if (!done) return false;
  ++stats.presented;
  // The software rasteriser learns a window's new size only at the swap
  // after it resized, so the first picture at a new size may have been
  // shown cut to the old one: it is drawn again once.
  if (shown.surfaceWidth != presentedWidth || shown.surfaceHeight != presentedHeight) {
    presentedWidth = shown.surfaceWidth;
    presentedHeight = shown.surfaceHeight;
    exposed = true;
  }
  levelsinline::FrameBudget::shared().finished(start - submittedAt);
  return true;
}

bool LevelsInLineUI::nextDiffers() {
  buildState(next.state, nextRowRefs);
  next.drawWidth = drawWidth;
  next.drawHeight = drawHeight;
  next.surfaceWidth = surfaceWidth;
  next.surfaceHeight = surfaceHeight;
  return exposed || !(next.state == shown.state) || next.drawWidth != shown.drawWidth ||
         next.drawHeight != shown.drawHeight || next.surfaceWidth != shown.surfaceWidth ||
         next.surfaceHeight != shown.surfaceHeight;
}

void LevelsInLineUI::drawNext() {
  if (puglEnterContext(view) != PUGL_SUCCESS) return;
  render(next.state);
  presenter.submit();
  (void)puglLeaveContext(view);
  // What the frame shows is what presses are looked up in from now on.
  std::swap(shown, next);
  in.rowRefs.swap(nextRowRefs);
  exposed = false;
  ++stats.drawn;
  submittedAt = steadyNow();
}

void LevelsInLineUI::render(const liui::PanelState& state) {
  if (!vg || drawWidth < 2 || drawHeight < 2) return;
  float s = std::min(drawWidth / kDesignWidth, drawHeight / kDesignHeight);
  if (!(s > 0)) s = 1;
  in.panelScale = s;
  in.panelOffsetX = (drawWidth - kDesignWidth * s) / 2;
  in.panelOffsetY = (drawHeight - kDesignHeight * s) / 2;

  // The drawing takes the visible top part of a taller surface.
  const float y0 = surfaceHeight > drawHeight ? surfaceHeight - drawHeight : 0;
  glViewport(0, static_cast<GLint>(y0), static_cast<GLsizei>(drawWidth), static_cast<GLsizei>(drawHeight));
  glClearColor(0.039f, 0.047f, 0.059f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  nvgBeginFrame(vg, drawWidth, drawHeight, 1.0f);
  nvgTranslate(vg, in.panelOffsetX, in.panelOffsetY);
  nvgScale(vg, s, s);
  liui::drawPanel(vg, fonts, state, &in.hitMap);
  nvgEndFrame(vg);
}
