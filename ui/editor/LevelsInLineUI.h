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
// This header names no GL, X11, Pugl or NanoVG header: the plug-in includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  struct RowRef {
    int32_t slot = -1;    // registry slot 0..63; -1 for this instance's own row when not listed
    uint64_t owner = 0;   // the slot's owner token read while listing; 0 with slot -1
    bool isThis = false;  // the row is the instance that owns this editor
    int32_t capture = 0;  // the row's capture state as shown (1 while listening)
    bool locked = false;  // the row's locked state as shown
  };
  // The rename field's value (the field's editing comes with the input
  // handling of issue 10, which puts duzo::NameEdit here).
  struct RenameField {
    bool active = false;
    std::string text;
    int32_t caret = 0;
    int32_t anchor = 0;
  };

  LevelsInLineUI();
  ~LevelsInLineUI();
  LevelsInLineUI(const LevelsInLineUI&) = delete;
  LevelsInLineUI& operator=(const LevelsInLineUI&) = delete;

  // ---- Lifecycle (the instance's OpenWindow / CloseWindow) ----
  // Creates the view inside `parent` (an X11 window id) at width x height
  // points and starts drawing; nothing when already running. When the window
  // cannot be made the editor stays idle: `plugin` set, nothing drawn.
  void Open(void* parent, int width, int height, LevelsInLine* plugin);
  // Stops everything and frees view, drawing context and world; safe twice.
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
  // Fills a freshly constructed state; rebuilds rowRefs, corrects
  // listScroll, advances frameCounter while a rename field is shown, and
  // closes a rename field whose row went away.
  void buildState(liui::PanelState& state);

  // ---- Sizing (every tick, before drawing) ----
  // Refreshes the drawing sizes and follows the host's container.
  void followParentSize();
  // The host follower: acts once the container kept a size for 30 ticks.
  void externalSizeTick(unsigned width, unsigned height);
  // Pixels per point of the view: the host's content scale (1 without one).
  double viewScale() const;

  // ---- Window events, routed by the Pugl event callback ----
  // Pointer, wheel and keyboard handlers. This editor shows hover and its
  // hint; presses, drags, the wheel and the rename keys come with the input
  // handling of issue 10.
  void onMotion(float x, float y);
  void onDrag(float x, float y, bool shift);
  void onButtonPress(float x, float y, uint32_t timeMs);
  void onButtonRelease();
  void onScroll(float x, float y, float dy);
  void onKey(uint32_t key, bool shift, bool control);
  void onText(const char* utf8);
  // The view was realized, its GL context current: makes the NanoVG context
  // and loads the fonts. False when the context is not usable.
  bool onRealize();
  // The view goes, its GL context current (when it can still be made so).
  void onUnrealize();

  // ---- For window-free use (tests, benchmarks) ----
  // Binds the editor to an instance without making a window, as an idle
  // Open does, so the state assembly and sizing rules run alone.
  void bindPlugin(LevelsInLine* p) { plugin = p; }
  // Answers the sizing rules' window questions instead of the view (null:
  // the view itself). Not owned.
  void useGlue(EditorWindowGlue* g) { glueOverride = g; }

  // ---- State (UI thread only) ----
  PuglWorldImpl* world = nullptr;  // owned
  PuglViewImpl* view = nullptr;    // owned: the child view
  NVGcontext* vg = nullptr;        // created when the view is realized
  duzo::PanelFonts fonts;
  std::atomic<bool> running{false};
  LevelsInLine* plugin = nullptr;  // not owned; the instance closes the editor before it goes
  bool frameDue = false;           // the tick asks for a frame in this event pass

  liui::HitMap hitMap;  // regions of the last drawn frame
  liui::PanelState::Ctrl hoverCtrl = liui::PanelState::Ctrl::None;
  int32_t hoverIndex = -1;
  std::vector<RowRef> rowRefs;  // identities of the rows of the last assembled state
  int32_t listScroll = 0;       // requested first visible list row

  bool dragging = false;  // knob drag
  int32_t dragParam = -1;
  float dragStartY = 0;
  float dragStartValue = 0;

  float drawWidth = 720, drawHeight = 440;        // visible drawing area, pixels
  float surfaceWidth = 720, surfaceHeight = 440;  // whole GL surface, pixels
  float panelScale = 1;                           // pixels per design unit, last frame
  float panelOffsetX = 0, panelOffsetY = 0;       // panel's top left, pixels, last frame

  bool resizing = false;  // resize-grip drag
  float resizeStartX = 0;
  float resizeStartScale = 1;
  int32_t lastResizeWidth = 0, lastResizeHeight = 0;

  // Following the host's container (points).
  int32_t hostSeenWidth = 0, hostSeenHeight = 0;
  int32_t hostCommittedWidth = 0, hostCommittedHeight = 0;
  int32_t hostStableTicks = 0;
  int32_t hostSizeMode = 0;  // 0 first settle pending, 1 own request pending, 2 following

  bool renaming = false;
  RowRef renameTarget;
  RenameField nameEdit;
  std::string nameBefore;
  int32_t frameCounter = 0;  // frames assembled while a rename field is shown

  uint32_t lastClickTime = 0;  // double-click detection
  float lastClickX = -1e9f, lastClickY = -1e9f;

 private:
  EditorWindowGlue& glue();
  // Frees view, NanoVG context and world (and so the connection).
  void freeWindow();
  // Drops an open rename field without delivering it.
  void dropRename();

  EditorWindowGlue* glueOverride = nullptr;
  std::unique_ptr<EditorWindowGlue> viewGlue;  // answers for `view`
};
