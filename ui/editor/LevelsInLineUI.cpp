// The editor's lifecycle, its Pugl event callback, the frame step and the
// drawing of one frame.
#include "ui/editor/LevelsInLineUI.h"

#include <algorithm>

#define GL_GLEXT_PROTOTYPES 1
extern "C" {
#include <pugl/gl.h>
#include <pugl/pugl.h>
}

#include "nanovg.h"
#define NANOVG_GL2
#include "nanovg_gl.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_glue.h"
#include "ui/editor/frame_budget.h"
#include "ui/editor/frame_heap.h"
#include "ui/editor/view_glue.h"
#include "ui/pugl/gl_backend.h"
#include "ui/type/fonts.h"

namespace {

constexpr int kMinViewWidth = 360, kMinViewHeight = 220;  // pixels

// The world's Xlib connection (Display*).
void* displayOf(PuglWorld* w) { return w ? puglGetNativeWorld(w) : nullptr; }

// The rename field's key for a Pugl key: the special keys it edits with by
// name, every other key by its character.
levelsinline::EditKey editKeyOf(uint32_t key) {
  switch (key) {
    case PUGL_KEY_LEFT: return levelsinline::EditKey::Left;
    case PUGL_KEY_RIGHT: return levelsinline::EditKey::Right;
    case PUGL_KEY_HOME: return levelsinline::EditKey::Home;
    case PUGL_KEY_END: return levelsinline::EditKey::End;
    default: return levelsinline::editKeyForChar(key);
  }
}

// The view's event callback. Nothing happens for a view without an editor.
PuglStatus LevelsInLineUI_onEvent(PuglView* view, const PuglEvent* event) {
  auto* ui = static_cast<LevelsInLineUI*>(puglGetHandle(view));
  if (!ui || !event) return PUGL_SUCCESS;
  switch (event->type) {
    case PUGL_CREATE:
      return ui->onRealize() ? PUGL_SUCCESS : PUGL_FAILURE;
    case PUGL_DESTROY:
      ui->onUnrealize();
      break;
    case PUGL_CONFIGURE:
      ui->onConfigure(static_cast<float>(event->configure.width), static_cast<float>(event->configure.height));
      break;
    case PUGL_EXPOSE:
      // Drawn by the next frame step, as every frame is (never here: the
      // renderer would hold the host's thread until it is done).
      ui->onExpose();
      break;
    case PUGL_CLOSE:
      ui->onClose();
      break;
    case PUGL_BUTTON_PRESS:
      ui->onButtonPress(event->button.button, event->button.time, static_cast<float>(event->button.x),
                        static_cast<float>(event->button.y));
      break;
    case PUGL_BUTTON_RELEASE:
      ui->onButtonRelease(event->button.button);
      break;
    case PUGL_MOTION:
      ui->onMotion(static_cast<float>(event->motion.x), static_cast<float>(event->motion.y),
                   (event->motion.state & PUGL_MOD_SHIFT) != 0);
      break;
    case PUGL_SCROLL:
      ui->onScroll(static_cast<float>(event->scroll.x), static_cast<float>(event->scroll.y), event->scroll.dy);
      break;
    case PUGL_KEY_PRESS:
      ui->onKey(editKeyOf(event->key.key), (event->key.state & PUGL_MOD_SHIFT) != 0,
                (event->key.state & PUGL_MOD_CTRL) != 0);
      break;
    case PUGL_TEXT:
      // Also sent for control characters (Return, Escape, Control+A): the
      // field drops those; the key press did what they ask.
      ui->onText(event->text.string);
      break;
    default:
      break;
  }
  return PUGL_SUCCESS;
}

}  // namespace

LevelsInLineUI::LevelsInLineUI(levelsinline::EditorOps* ops) : ops_(ops) {}

LevelsInLineUI::~LevelsInLineUI() { Close(); }

// ---- lifecycle -----------------------------------------------------------------

void LevelsInLineUI::Open(void* parent, int width, int height) {
  if (running.load()) return;
  if (!setup(parent, width, height)) return;  // idle: nothing drawn
  // The frame timer and the connection's descriptor are registered with the
  // host's run loop by the framework once the instance's OpenWindow returns.
  running.exchange(true);
}

bool LevelsInLineUI::setup(void* parent, int width, int height) {
  // A module's world: this is a plug-in inside a host's application. It opens
  // its own connection to the display ($DISPLAY); none there, no editor.
  world = puglNewWorld(PUGL_MODULE, 0);
  if (!world) return false;
  X11LeaveConnectionLossToHost(displayOf(world));
  bool ok = false;
  {
    X11ErrorTrap trap(displayOf(world));
    puglSetClassName(world, "LevelsInLine");
    view = puglNewView(world);
    if (view) {
      puglSetHandle(view, this);
      puglSetEventFunc(view, LevelsInLineUI_onEvent);
      // Frames are presented by the editor once the renderer is done, with
      // no wait for a vertical blank.
      puglSetBackend(view, lilGlBackendPresentedByCaller());
      puglSetViewHint(view, PUGL_SWAP_INTERVAL, 0);
      puglSetViewHint(view, PUGL_CONTEXT_VERSION_MAJOR, 2);
      puglSetViewHint(view, PUGL_CONTEXT_VERSION_MINOR, 1);
      puglSetViewHint(view, PUGL_USE_COMPAT_PROFILE, 1);
      puglSetViewHint(view, PUGL_STENCIL_BITS, 8);
      puglSetViewHint(view, PUGL_DOUBLE_BUFFER, 1);
      puglSetViewHint(view, PUGL_RESIZABLE, 1);
      const double s = ops_ ? ops_->viewScaleFactor() : 1.0;
      puglSetSizeHint(view, PUGL_MIN_SIZE, kMinViewWidth, kMinViewHeight);
      puglSetSizeHint(view, PUGL_DEFAULT_SIZE, static_cast<PuglSpan>(width * s), static_cast<PuglSpan>(height * s));
      if (parent) puglSetParentWindow(view, reinterpret_cast<PuglNativeView>(parent));
      // A parent the host has already destroyed, or no usable GL context,
      // shows as a failed realize or as X errors of its requests.
      ok = puglRealize(view) == PUGL_SUCCESS;
      X11Sync(displayOf(world));
      ok = ok && trap.errors() == 0;
      if (ok) {
        puglShow(view);
        viewGlue = makeViewGlue(displayOf(world), puglGetNativeView(view));
        viewGlue->refresh();
        viewGlue->fillParent();
      }
    }
  }
  if (ok) return true;
  freeWindow();  // still bound: the editor is open but idle
  return false;
}

void LevelsInLineUI::Close() {
  running.exchange(false);
  levelsinline::FrameBudget::shared().drop(this);
  // Before the instance goes from the editor: an open rename is dropped,
  // and a knob drag's host gesture is ended.
  in.close(ops());
  settleFocus();
  freeWindow();
  ops_ = nullptr;
}

void LevelsInLineUI::freeWindow() {
  if (world) {
    X11ErrorTrap trap(displayOf(world));
    viewGlue.reset();
    if (view) {
      // A frame still with the renderer is not shown.
      if (presenter.pending() && puglEnterContext(view) == PUGL_SUCCESS) {
        presenter.drop();
        (void)puglLeaveContext(view);
      }
      presenter.forget();
      // Freeing the view deletes the NanoVG context through its destroy event
      // (with the GL context current). When the window is already gone (the
      // host destroyed its parent first) the context cannot be made current
      // and its GL objects went with it: the NanoVG context is freed with no
      // context current, its GL calls doing nothing. Should another context
      // be current on this thread (the host's), those calls would reach it:
      // then the NanoVG context is left behind instead.
      puglFreeView(view);
      view = nullptr;
      if (vg && !glGetString(GL_VERSION)) onUnrealize();
      vg = nullptr;
      fonts = duzo::PanelFonts{};
    }
    // Closing the connection frees every X resource made on it.
    trap.connectionClosing();
    puglFreeWorld(world);
    world = nullptr;
  }
}

bool LevelsInLineUI::onRealize() {
  // No function loader on Linux: the GL 2.1 entry points are linked directly.
  // A context that does not answer is not usable.
  if (!glGetString(GL_VERSION)) return false;
  keepHeapForFrames();
  vg = nvgCreateGL2(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
  if (vg) fonts = liui::loadFonts(vg);
  return true;
}

void LevelsInLineUI::onUnrealize() {
  if (vg) nvgDeleteGL2(vg);
  vg = nullptr;
  fonts = duzo::PanelFonts{};
}

EditorWindowGlue& LevelsInLineUI::glue() {
  if (glueOverride) return *glueOverride;
  if (!viewGlue) viewGlue = makeViewGlue(nullptr, 0);  // a null view: every answer is "unknown"
  return *viewGlue;
}

// ---- window events ------------------------------------------------------------------
// All of them arrive inside puglUpdate, from tick or processEvents, so under
// the instance's UI lock. Each asks for a frame: input's frames go first,
// and one that changes nothing shown draws nothing. Typing keeps the caret
// lit.

void LevelsInLineUI::onButtonPress(uint32_t button, double timeSeconds, float x, float y) {
  const levelsinline::Reaction r = in.buttonPress(ops(), button, timeSeconds, x, y);
  noteInput();
  if (r.grabFocus && view) {
    glue().takeFocus();
    focusTaken = true;
  }
}

void LevelsInLineUI::onButtonRelease(uint32_t button) {
  in.buttonRelease(ops(), button);
  noteInput();
}

void LevelsInLineUI::onMotion(float x, float y, bool shift) {
  in.motion(ops(), x, y, shift);
  noteInput();
}

void LevelsInLineUI::onScroll(float x, float y, double dy) {
  in.scroll(x, y, dy);
  noteInput();
}

void LevelsInLineUI::onKey(levelsinline::EditKey key, bool shift, bool control) {
  in.keyPress(ops(), key, shift, control);
  noteInput();
  caretSince = -1;
}

void LevelsInLineUI::onText(const char* utf8) {
  in.text(utf8);
  noteInput();
  caretSince = -1;
}

bool LevelsInLineUI::onHostKey(bool down, char16_t key, int keyCode, int modifiers) {
  const bool used = in.hostKey(ops(), down, key, keyCode, modifiers);
  if (used) {
    noteInput();
    caretSince = -1;
  }
  settleFocus();
  return used;
}

void LevelsInLineUI::settleFocus() {
  if (!focusTaken || in.rename.renaming) return;
  focusTaken = false;
  if (view) glue().giveBackFocus();
}
