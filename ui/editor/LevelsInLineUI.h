// The plug-in's editor: a Pugl child window with an OpenGL 2.1 context inside
// the host's window, drawn with NanoVG from a panel state assembled anew for
// every frame from the instance's parameters and snapshot and from every live
// slot of the shared registry.
//
// Threads: everything here runs on the host's UI thread under the instance's
// UI lock: OpenWindow/CloseWindow, the frame step (tick) from the host run
// loop's timer, and the processing of window events when the window system
// connection has input. The editor has no thread of its own and no lock: the
// UI lock already keeps it apart from the idle step and the state calls.
//
// Lifecycle: Open -> setup (world, view, realize, show) -> running; the view's
// close event stops the ticks; Close frees view, NanoVG context and world
// (and so the connection and every X resource of it). Close is safe twice.
//
// Frames: the host's thread is the host's. Each tick follows the host's
// container and assembles the panel state (cheap), but draws only when what
// is shown would change (state, hover, drag, rename field and caret, size)
// or the window was exposed, and only when the process's frame budget
// (frame_budget.h) lets it: after the UI thread spent T on a frame, it is
// the host's for 9 T. A drawn frame is handed to the renderer with a fence
// and presented at a later tick once the renderer is done (gl_present.h),
// so the UI thread never waits for rasterisation. Input events ask for a
// frame and are served first. A hidden window draws nothing and looks at
// the window system only a few times a second (an expose wakes it).
//
// The instance: reached only through its EditorOps (plugin/EditorOps.h),
// which the bundle's editor factory hands over (editor_factory.cpp).
//
// Input: the view's pointer, wheel, key and text events go to `in`, the
// window-free input rules (ui/editor/input_router.h), which reach the
// instance through the same EditorOps. Host gestures, edits and
// resize requests they make reach the host once the UI lock is released (the
// framework queues them). Keys reach an open rename field through this
// window, which takes the keyboard focus when the field opens, or from a host
// that keeps the focus and passes them to the view (onHostKey).
//
// This header names no GL, X11, Pugl or NanoVG header.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/EditorOps.h"
#include "ui/editor/gl_present.h"
#include "ui/editor/host_follower.h"
#include "ui/editor/input_router.h"
#include "ui/editor/row_listing.h"
#include "ui/panel/panel_state.h"
#include "ui/type/type_styles.h"

class EditorWindowGlue;
struct NVGcontext;
struct PuglWorldImpl;
struct PuglViewImpl;

class LevelsInLineUI final : public levelsinline::Editor {
 public:
  // The identity of one listed row, in the same order as the state's rows.
  using RowRef = levelsinline::RowRef;

  // An editor of the instance `ops` reaches (null: none yet, see bind).
  explicit LevelsInLineUI(levelsinline::EditorOps* ops = nullptr);
  ~LevelsInLineUI() override;
  LevelsInLineUI(const LevelsInLineUI&) = delete;
  LevelsInLineUI& operator=(const LevelsInLineUI&) = delete;

  // ---- Lifecycle (the instance's OpenWindow / CloseWindow) ----
  // Creates the view inside `parent` (an X11 window id) at width x height
  // points and starts drawing; nothing when already running. When the window
  // cannot be made the editor stays idle: bound, nothing drawn.
  void Open(void* parent, int width, int height) override;
  // Stops everything and frees view, drawing context and world; an open
  // rename is dropped and a knob drag's host gesture ended first, and the
  // instance is let go. Safe twice.
  void Close() override;
  // World and view with an OpenGL context, realized and shown in `parent`;
  // false (with nothing left behind) when any of it fails.
  bool setup(void* parent, int width, int height);

  // ---- Driven by the host's run loop (under the instance's UI lock) ----
  // The frame timer: follow the container, process events, present a
  // finished frame or draw a new one when something shown changed and the
  // budget allows.
  void tick() override;
  // The window system connection has input: process it; a frame input
  // asked for is drawn at once when the budget allows.
  void processEvents() override;
  // The connection's descriptor for the host's run loop, -1 without a world.
  int connectionFd() const override;

  // ---- The panel state of one frame ----
  // Fills every field of `state` and the identities of its rows (in the
  // state's row order); corrects in.listScroll and closes a rename field
  // whose row went away. A state reused from an earlier frame keeps its
  // buffers: a steady frame allocates nothing.
  void buildState(liui::PanelState& state, std::vector<RowRef>& rowRefs);
  // The same, as a drawn frame takes it: the rows' identities go to
  // in.rowRefs (for window-free use).
  void buildState(liui::PanelState& state) { buildState(state, in.rowRefs); }

  // ---- Sizing (at every look at the window, before drawing) ----
  // Refreshes the drawing sizes and follows the host's container; nothing
  // while the resize grip is dragged.
  void followParentSize();
  // The host follower: acts once the container kept a size for half a
  // second of the editor's clock.
  void externalSizeTick(unsigned width, unsigned height);

  // ---- Window events (the Pugl event callback calls these; under the UI lock) ----
  // Pointer and wheel: Pugl's button number, event time in seconds and view
  // pixels. A press that opens the rename field takes the keyboard focus.
  void onButtonPress(uint32_t button, double timeSeconds, float x, float y);
  void onButtonRelease(uint32_t button);
  void onMotion(float x, float y, bool shift);
  void onScroll(float x, float y, double dy);
  // Keys and typed text from the view's own window (while renaming).
  void onKey(levelsinline::EditKey key, bool shift, bool control);
  void onText(const char* utf8);
  // A key the host passes to the view instead (IPlugView::onKeyDown/onKeyUp:
  // UTF-16 character, VST 3 virtual key code, modifier bits). True only when
  // the rename field used it.
  bool onHostKey(bool down, char16_t key, int keyCode, int modifiers) override;
  // The view's size in pixels changed (its drawing sizes follow).
  void onConfigure(float width, float height) {
    drawWidth = surfaceWidth = width;
    drawHeight = surfaceHeight = height;
  }
  // The window needs drawing, whatever changed (and looking at, if hidden).
  void onExpose() {
    exposed = true;
    nextLook = 0;
  }
  // The view was asked to close: no more frames.
  void onClose() { running.exchange(false); }
  // The view was realized, its GL context current: makes the NanoVG context
  // and loads the fonts. False when the context is not usable.
  bool onRealize();
  // The view goes, its GL context current (when it can still be made so).
  void onUnrealize();

  // ---- For window-free use (tests, benchmarks) ----
  // Binds the editor to an instance (null: none) without making a window,
  // as an idle Open does, so the state assembly, sizing and input rules run
  // alone.
  void bind(levelsinline::EditorOps* o) { ops_ = o; }
  // Answers the sizing rules' window questions instead of the view (null:
  // the view itself). Not owned.
  void useGlue(EditorWindowGlue* g) { glueOverride = g; }

  // ---- What tests and benchmarks read (UI thread) ----
  bool isRunning() const { return running.load(); }
  bool hasWindow() const { return world != nullptr; }
  levelsinline::EditorOps* boundInstance() const { return ops_; }
  NVGcontext* drawingContext() const { return vg; }
  const duzo::PanelFonts& panelFonts() const { return fonts; }
  levelsinline::EditorInput& input() { return in; }
  const levelsinline::EditorInput& input() const { return in; }
  struct Sizes {
    float drawWidth, drawHeight;        // visible drawing area, pixels
    float surfaceWidth, surfaceHeight;  // whole GL surface, pixels
  };
  Sizes sizes() const { return {drawWidth, drawHeight, surfaceWidth, surfaceHeight}; }
  const levelsinline::HostFollower& hostFollower() const { return follower; }
  // What the frames cost the host's UI thread, in seconds of a steady clock.
  struct FrameStats {
    long drawn = 0;         // frames drawn and submitted
    long presented = 0;     // frames shown on the window
    double longestTick = 0; // the longest single call from the host's loop
    double uiSeconds = 0;   // all of the UI thread's time in those calls
  };
  const FrameStats& frameStats() const { return stats; }
  // The state the last drawn frame shows, and whether that frame is still
  // with the renderer (not yet on the window).
  const liui::PanelState& shownState() const { return shown.state; }
  bool frameInFlight() const { return presenter.pending(); }

 private:
  // ---- State (UI thread only, under the instance's UI lock) ----
  PuglWorldImpl* world = nullptr;  // owned
  PuglViewImpl* view = nullptr;    // owned: the child view
  NVGcontext* vg = nullptr;        // created when the view is realized
  duzo::PanelFonts fonts;
  std::atomic<bool> running{false};
  // The instance, not owned: it closes its editor before it goes.
  levelsinline::EditorOps* ops_ = nullptr;

  // Everything the pointer and keyboard change, and what they are looked up
  // in: the hit map, the panel's placement in the last frame (panelScale,
  // panelOffsetX/Y), the rows' identities (rowRefs), hover, list scroll, the
  // knob and grip drags, the rename field and the double-click tracker.
  levelsinline::EditorInput in;

  float drawWidth = 720, drawHeight = 440;        // visible drawing area, pixels
  float surfaceWidth = 720, surfaceHeight = 440;  // whole GL surface, pixels

  levelsinline::HostFollower follower;  // following the host's container (points)

  bool focusTaken = false;   // the view took the keyboard focus for a rename

  // Frames: what the last drawn frame showed, at what size; the state the
  // next one would show (assembled every tick, into reused buffers).
  struct Shown {
    liui::PanelState state;
    float drawWidth = 0, drawHeight = 0, surfaceWidth = 0, surfaceHeight = 0;
  };
  Shown shown, next;
  std::vector<RowRef> nextRowRefs;
  levelsinline::ListedRows listed;  // the rows as listed at the last assembly
  bool exposed = true;       // draw whatever changed (first frame, expose)
  float presentedWidth = 0, presentedHeight = 0;  // the surface of the last picture shown
  double inputAt = -1e9;     // when input last arrived
  bool visible = false;      // the view could be seen at the last look
  double nextLook = 0;       // the view looks at its window again then
  double submittedAt = 0;    // when the frame in flight went to the renderer
  double caretSince = -1;    // the caret's blink starts then (-1: no field)
  GlPresenter presenter;
  FrameStats stats;

  EditorWindowGlue& glue();
  // The instance as the input rules reach it; null while unbound.
  levelsinline::EditorOps* ops() { return ops_; }
  // Frees view, NanoVG context and world (and so the connection).
  void freeWindow();
  // Once no rename field is open, the keyboard focus the view took for one
  // goes back (a host's shortcuts work again).
  void settleFocus();
  // Handles events already read into the connection's queue.
  void takeQueuedEvents();
  // Presents the frame in flight once the renderer finished it, else draws
  // a new one when something shown changed and the budget allows. False
  // while a frame is still being rendered.
  void advanceFrames();
  bool presentFinished();
  // Assembles `next`; true when it differs from what is shown.
  bool nextDiffers();
  // Draws `next` (GL context current) and hands it to the renderer.
  void drawNext();
  void render(const liui::PanelState& state);
  // Records one call from the host's loop that began at `start`.
  void accountCall(double start);
  // Input arrived: its frame, and those showing its effects on the other
  // instances shortly after, go first.
  void noteInput();
  bool answeringInput(double now) const;

  EditorWindowGlue* glueOverride = nullptr;
  std::unique_ptr<EditorWindowGlue> viewGlue;  // answers for `view`
};
