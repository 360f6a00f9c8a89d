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
// Lifecycle: Open -> setup (world, view, realize, show) -> running; the tick
// follows the host's container size and draws one frame; the view's close
// event stops the ticks; Close frees view, NanoVG context and world (and so
// the connection and every X resource of it). Close is safe twice.
//
// Input: the view's pointer, wheel, key and text events go to `in`, the
// window-free input rules (ui/editor/input_router.h), which reach the
// instance through an EditorOps of this editor's. Host gestures, edits and
// resize requests they make reach the host once the UI lock is released (the
// framework queues them). Keys reach an open rename field through this
// window, which takes the keyboard focus when the field opens, or from a host
// that keeps the focus and passes them to the view (onHostKey).
//
// This header names no GL, X11, Pugl or NanoVG header: the plug-in includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/editor/input_router.h"
#include "ui/panel/panel_state.h"
#include "ui/type/type_styles.h"

class LevelsInLine;
class EditorWindowGlue;
struct NVGcontext;
struct PuglWorldImpl;
struct PuglViewImpl;

class LevelsInLineUI {
 public:
  // The identity of one listed row, in the same order as the state's rows.
  using RowRef = levelsinline::RowRef;

  LevelsInLineUI();
  ~LevelsInLineUI();
  LevelsInLineUI(const LevelsInLineUI&) = delete;
  LevelsInLineUI& operator=(const LevelsInLineUI&) = delete;

  // ---- Lifecycle (the instance's OpenWindow / CloseWindow) ----
  // Creates the view inside `parent` (an X11 window id) at width x height
  // points and starts drawing; nothing when already running. When the window
  // cannot be made the editor stays idle: `plugin` set, nothing drawn.
  void Open(void* parent, int width, int height, LevelsInLine* plugin);
  // Stops everything and frees view, drawing context and world; an open
  // rename is dropped and a knob drag's host gesture ended first. Safe twice.
  void Close();
  // World and view with an OpenGL context, realized and shown in `parent`;
  // false (with nothing left behind) when any of it fails.
  bool setup(void* parent, int width, int height);

  // ---- Driven by the host's run loop (under the instance's UI lock) ----
  // One frame step: follow the container, process events and draw one frame
  // when the view can be seen. `timeout` is how long Pugl may wait (0).
  void tick(double timeout);
  // The window system connection has input: process it (no frame forced).
  void processEvents();
  // The connection's descriptor for the host's run loop, -1 without a world.
  int connectionFd() const;
  // Draws one frame (inside the view's GL context).
  void render();

  // ---- The panel state of one frame ----
  // Fills a freshly constructed state; rebuilds in.rowRefs, corrects
  // in.listScroll, advances frameCounter while a rename field is shown, and
  // closes a rename field whose row went away.
  void buildState(liui::PanelState& state);

  // ---- Sizing (every tick, before drawing) ----
  // Refreshes the drawing sizes and follows the host's container; nothing
  // while the resize grip is dragged.
  void followParentSize();
  // The host follower: acts once the container kept a size for 30 ticks.
  void externalSizeTick(unsigned width, unsigned height);
  // Pixels per point of the view: the host's content scale (1 without one).
  double viewScale() const;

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
  bool onHostKey(bool down, char16_t key, int keyCode, int modifiers);
  // The view's size in pixels changed (its drawing sizes follow).
  void onConfigure(float width, float height) {
    drawWidth = surfaceWidth = width;
    drawHeight = surfaceHeight = height;
  }
  // Whether the tick asked for a frame in this event pass.
  bool frameWanted() const { return frameDue; }
  // The view was asked to close: no more frames.
  void onClose() { running.exchange(false); }
  // The view was realized, its GL context current: makes the NanoVG context
  // and loads the fonts. False when the context is not usable.
  bool onRealize();
  // The view goes, its GL context current (when it can still be made so).
  void onUnrealize();

  // ---- For window-free use (tests, benchmarks) ----
  // Binds the editor to an instance without making a window, as an idle
  // Open does, so the state assembly, sizing and input rules run alone.
  void bindPlugin(LevelsInLine* p);
  // Answers the sizing rules' window questions instead of the view (null:
  // the view itself). Not owned.
  void useGlue(EditorWindowGlue* g) { glueOverride = g; }

  // ---- What tests and benchmarks read (UI thread) ----
  bool isRunning() const { return running.load(); }
  bool hasWindow() const { return world != nullptr; }
  LevelsInLine* boundPlugin() const { return plugin; }
  NVGcontext* drawingContext() const { return vg; }
  const duzo::PanelFonts& panelFonts() const { return fonts; }
  levelsinline::EditorInput& input() { return in; }
  const levelsinline::EditorInput& input() const { return in; }
  struct Sizes {
    float drawWidth, drawHeight;        // visible drawing area, pixels
    float surfaceWidth, surfaceHeight;  // whole GL surface, pixels
  };
  Sizes sizes() const { return {drawWidth, drawHeight, surfaceWidth, surfaceHeight}; }
  struct Follower {
    int32_t seenWidth, seenHeight, committedWidth, committedHeight, stableTicks;
    int32_t mode;  // 0 first settle pending, 1 own request pending, 2 following
  };
  Follower follower() const {
    return {hostSeenWidth, hostSeenHeight, hostCommittedWidth, hostCommittedHeight, hostStableTicks, hostSizeMode};
  }
  // Frames assembled while a rename field is shown (the caret's blink).
  int32_t renameFrames() const { return frameCounter; }
  void restartRenameFrames() { frameCounter = 0; }

 private:
  // ---- State (UI thread only, under the instance's UI lock) ----
  PuglWorldImpl* world = nullptr;  // owned
  PuglViewImpl* view = nullptr;    // owned: the child view
  NVGcontext* vg = nullptr;        // created when the view is realized
  duzo::PanelFonts fonts;
  std::atomic<bool> running{false};
  LevelsInLine* plugin = nullptr;  // not owned; the instance closes the editor before it goes
  bool frameDue = false;           // the tick asks for a frame in this event pass

  // Everything the pointer and keyboard change, and what they are looked up
  // in: the hit map, the panel's placement in the last frame (panelScale,
  // panelOffsetX/Y), the rows' identities (rowRefs), hover, list scroll, the
  // knob and grip drags, the rename field and the double-click tracker.
  levelsinline::EditorInput in;

  float drawWidth = 720, drawHeight = 440;        // visible drawing area, pixels
  float surfaceWidth = 720, surfaceHeight = 440;  // whole GL surface, pixels

  // Following the host's container (points).
  int32_t hostSeenWidth = 0, hostSeenHeight = 0;
  int32_t hostCommittedWidth = 0, hostCommittedHeight = 0;
  int32_t hostStableTicks = 0;
  int32_t hostSizeMode = 0;  // 0 first settle pending, 1 own request pending, 2 following

  int32_t frameCounter = 0;  // frames assembled while a rename field is shown
  bool focusTaken = false;   // the view took the keyboard focus for a rename

  class Ops;
  EditorWindowGlue& glue();
  // The instance as the input rules reach it; null without `plugin`.
  levelsinline::EditorOps* ops();
  void setPlugin(LevelsInLine* p);
  // Frees view, NanoVG context and world (and so the connection).
  void freeWindow();
  // Once no rename field is open, the keyboard focus the view took for one
  // goes back (a host's shortcuts work again).
  void settleFocus();
  // Handles events already read into the connection's queue.
  void takeQueuedEvents();

  EditorWindowGlue* glueOverride = nullptr;
  std::unique_ptr<EditorWindowGlue> viewGlue;  // answers for `view`
  std::unique_ptr<Ops> ops_;                    // while `plugin` is set
};
