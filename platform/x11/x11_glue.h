// The native-window operations the editor needs beyond Pugl, for X11.
//
// The editor's native view is the window Pugl creates for it, a child of the
// window the host gave (the parent), on the Pugl world's own X connection.
// Every operation takes that view, does nothing and reports failure for a
// null one (no connection or no window), sets its outputs to 0 first, never
// throws, and survives X errors (a parent the host destroyed first, say):
// each runs inside an X11ErrorTrap, so a failed request reports failure
// instead of reaching the host's error handler.
//
// Units: sizes in pixels are X window sizes; sizes in points are pixels
// divided by `scale`, the view's pixels per point. Every conversion to an
// integer adds 0.5 and truncates.
//
// What has no meaning on X11, so the editor's step that uses it falls away:
// - a wrapper view for a host that gives no parent: an X11 host always passes
//   its window (the framework refuses a null one);
// - making the views follow their parent automatically: X has no
//   autoresizing, so the editor calls X11FillParent on every tick instead;
// - re-binding the GL context after a move, resize or screen change: GLX
//   binds the context to the window anew for every frame;
// - keeping the view inside the window's content area: a child window is
//   clipped by its parent;
// - resizing a wrapper or the host's window directly: the host's windows are
//   the host's, and it resizes them when asked through
//   IPlugFrame::resizeView (or by its user), after which the view follows.
#pragma once

// An X11 view: the Xlib Display* of its connection and its Window. A view
// with a null display or a window of 0 is null.
struct X11View {
  void* display = nullptr;
  unsigned long window = 0;
  bool null() const { return display == nullptr || window == 0; }
};

// The connection's descriptor (-1 for a null display), for a host's run loop.
int X11ConnectionFd(void* display);
// A round trip on the connection: the errors of every request made so far
// have been reported when it returns. Nothing for a null display.
void X11Sync(void* display);
// Whether events wait in the connection's queue, read but not handled (no
// round trip; false for a null display).
bool X11EventsQueued(void* display);
// Whether events wait, queued or on the socket (one poll, no read; false
// for a null display).
bool X11InputWaiting(void* display);

// The parent window's size in points; true when both are positive.
bool X11ParentPointSize(X11View view, double scale, int& width, int& height);

// The view window's (the GL surface's) size in pixels; true when the window
// exists and both are positive.
bool X11SurfaceBackingRect(X11View view, int& width, int& height);

// The part of the view window inside its parent, in the view's pixels: x, y,
// width and height from the view's top left corner, and `top`, the distance
// from the view's top edge to the top of that part. True when it is not
// empty.
bool X11VisibleBackingRect(X11View view, int& x, int& y, int& width, int& height, int& top);

// The size in pixels of the top-level window that holds the view (the
// ancestor that is a child of the root window); true when both are positive.
bool X11WindowContentPixelSize(X11View view, int& width, int& height);

// Whether the view can be seen: its window exists and is viewable (it and
// every ancestor are mapped; a minimised or hidden host window is not).
// `hasWindow` is 1 when the view window exists, and the size is its pixel
// size.
bool X11GLViewVisible(X11View view, int& hasWindow, int& width, int& height);

// Makes the view fill its parent: moves it to the parent's origin and gives it
// the parent's size when it has not. Nothing when the parent is smaller than
// 1 x 1. True when the view now fills its parent.
bool X11FillParent(X11View view);

// Resizes the view window itself to width x height pixels (nothing for 0 or
// less). The parent stays as it is.
void X11ResizeView(X11View view, int width, int height);

// The view and its parent as read in one go: what every question above but
// X11WindowContentPixelSize needs, in two round trips (three when the parent
// is not known yet). An editor reads it once per frame and answers the
// frame's questions from it, which on a remote display is what keeps a frame
// from waiting on a dozen round trips.
struct X11ViewState {
  bool hasView = false;   // the view window exists
  bool viewable = false;  // it and every ancestor are mapped
  int x = 0, y = 0, width = 0, height = 0;  // the view in its parent, pixels
  bool hasParent = false;
  int parentWidth = 0, parentHeight = 0;
};

// Reads the state. `parent` is the view's parent window when known (a view
// embedded in a host's window is never moved to another), else 0: it is then
// looked up and returned, and set back to 0 when it no longer exists.
// False when the view window does not exist.
bool X11ReadViewState(X11View view, unsigned long& parent, X11ViewState& state);

// The questions above, answered from a state (no request is made).
bool X11ParentPointSize(const X11ViewState& s, double scale, int& width, int& height);
bool X11SurfaceBackingRect(const X11ViewState& s, int& width, int& height);
bool X11VisibleBackingRect(const X11ViewState& s, int& x, int& y, int& width, int& height, int& top);
bool X11GLViewVisible(const X11ViewState& s, int& hasWindow, int& width, int& height);
// X11FillParent for a view whose state is `s`; `s` then holds the view's new
// place and size.
bool X11FillParent(X11View view, X11ViewState& s);

// The keyboard focus as it was before the view took it.
struct X11FocusBefore {
  unsigned long window = 0;  // a window, or None / PointerRoot
  int revertTo = 0;
  bool taken = false;
};

// Gives the view the keyboard focus (for a rename field), remembering who
// held it. Should the view go while holding it, the focus falls to its
// parent rather than to nobody.
X11FocusBefore X11TakeFocus(X11View view);

// Gives the focus back once the view no longer needs it: to the window that
// held it before, if the view still holds it (the user may have moved it
// since) and that window still exists, else to the view's parent. `before`
// is cleared either way.
void X11GiveBackFocus(X11View view, X11FocusBefore& before);
