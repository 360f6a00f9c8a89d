/*
 * Asks the X server about the view window, its parent and its ancestors, and moves, resizes or
 * focuses the view. Most questions come in two overloads: the one taking a view reads a fresh
 * X11ViewState through readOnce, then hands it to the one taking a state, which only does
 * arithmetic. The helpers geometryOf and parentOf open no trap themselves, so their callers must
 * have an X11ErrorTrap open on the same connection first.
 */
#include "platform/x11/x11_glue.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>

#include "platform/x11/x11_error_trap.h"

namespace {

Display* dpy(X11View v) { return static_cast<Display*>(v.display); }

struct Geometry {
  int x = 0, y = 0;
  int width = 0, height = 0;
};

// Position in the parent and size of a window; false when it does not exist.
bool geometryOf(Display* d, Window w, Geometry& g) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // A window of 0 is refused before any request is sent, and on failure `g` keeps what it held.
  if (!w || !XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth)) return false;
  g = Geometry{x, y, static_cast<int>(width), static_cast<int>(height)};
  return true;
}

// The parent of a window and the root; false when the window does not exist.
bool parentOf(Display* d, Window w, Window& parent, Window& root) {
  Window* children = nullptr;
  unsigned n = 0;
  parent = root = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
  // Xlib allocates the child list even though only the parent is wanted, so it has to be freed
  // here or each call would leak it.
  if (children) XFree(children);
  // The root window has no parent, so asking about it gives false as well.
  return parent != 0;
}

int toPoints(int pixels, double scale) {
  const double s = scale > 0 ? scale : 1.0;
  return static_cast<int>(pixels / s + 0.5);
}

}  // namespace

int X11ConnectionFd(void* display) { return display ? ConnectionNumber(static_cast<Display*>(display)) : -1; }

void X11Sync(void* display) {
  if (display) XSync(static_cast<Display*>(display), False);
}

bool X11ReadViewState(X11View view, unsigned long& parent, X11ViewState& st) {
  st = X11ViewState{};
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy(view), view.window, &a)) return false;
  st.hasView = true;
  st.viewable = a.map_state == IsViewable;
  st.x = a.x;
  st.y = a.y;
  st.width = a.width;
  st.height = a.height;
  if (!parent) {
    Window p = 0, root = 0;
    // The view exists even though its parent could not be found, so this is still true; hasParent
    // stays false and the questions that need a parent fail.
    if (!parentOf(dpy(view), view.window, p, root)) return true;
    parent = p;
  }
  Geometry outer;
  if (!geometryOf(dpy(view), parent, outer)) {
    // Forgetting the stale parent makes the next call look it up again.
    parent = 0;
    return true;
  }
  st.hasParent = true;
  st.parentWidth = outer.width;
  st.parentHeight = outer.height;
  return true;
}

bool X11EventsQueued(void* display) {
  return display && XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0;
}

bool X11InputWaiting(void* display) {
  if (!display) return false;
  // The queue comes first because events Xlib has already read no longer show on the socket, where
  // poll would miss them.
  if (X11EventsQueued(display)) return true;
  pollfd p{ConnectionNumber(static_cast<Display*>(display)), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

bool X11ParentPointSize(const X11ViewState& s, double scale, int& width, int& height) {
  width = height = 0;
  if (!s.hasParent) return false;
  width = toPoints(s.parentWidth, scale);
  height = toPoints(s.parentHeight, scale);
  return width > 0 && height > 0;
}

bool X11SurfaceBackingRect(const X11ViewState& s, int& width, int& height) {
  width = height = 0;
  if (!s.hasView) return false;
  width = s.width;
  height = s.height;
  return width > 0 && height > 0;
}

bool X11VisibleBackingRect(const X11ViewState& s, int& x, int& y, int& width, int& height, int& top) {
  x = y = width = height = top = 0;
  if (!s.hasView || !s.hasParent) return false;
  // The parent's area in the view's own coordinates, intersected with the
  // view.
  const int left = std::max(0, -s.x), upper = std::max(0, -s.y);
  // A view at x = -10, 100 wide, in a parent 60 wide: left is 10 and right is min(100, 60 + 10) =
  // 70, so 60 pixels show, starting at 10.
  const int right = std::min(s.width, s.parentWidth - s.x);
  const int lower = std::min(s.height, s.parentHeight - s.y);
  if (right <= left || lower <= upper) return false;
  x = left;
  y = upper;
  width = right - left;
  height = lower - upper;
  top = upper;
  return true;
}

bool X11GLViewVisible(const X11ViewState& s, int& hasWindow, int& width, int& height) {
  hasWindow = width = height = 0;
  if (!s.hasView) return false;
  hasWindow = 1;
  width = s.width;
  height = s.height;
  return s.viewable;
}

bool X11FillParent(X11View view, X11ViewState& s) {
  if (view.null() || !s.hasView || !s.hasParent || s.parentWidth < 1 || s.parentHeight < 1) return false;
  // A view that already fits costs no request, which matters when this is called on every tick.
  if (s.x == 0 && s.y == 0 && s.width == s.parentWidth && s.height == s.parentHeight) return true;
  X11ErrorTrap trap(view.display);
  XMoveResizeWindow(dpy(view), view.window, 0, 0, static_cast<unsigned>(s.parentWidth),
                    static_cast<unsigned>(s.parentHeight));
  XFlush(dpy(view));
  // The state takes the requested values instead of being read again, which saves the round trips.
  s.x = s.y = 0;
  s.width = s.parentWidth;
  s.height = s.parentHeight;
  return true;
}

namespace {

// A failed read leaves hasView false, which each state overload checks, so the result needs no
// test here.
X11ViewState readOnce(X11View view) {
  unsigned long parent = 0;
  X11ViewState s;
  X11ReadViewState(view, parent, s);
  return s;
}

}  // namespace

bool X11ParentPointSize(X11View view, double scale, int& width, int& height) {
  return X11ParentPointSize(readOnce(view), scale, width, height);
}

bool X11SurfaceBackingRect(X11View view, int& width, int& height) {
  return X11SurfaceBackingRect(readOnce(view), width, height);
}

bool X11VisibleBackingRect(X11View view, int& x, int& y, int& width, int& height, int& top) {
  return X11VisibleBackingRect(readOnce(view), x, y, width, height, top);
}

bool X11WindowContentPixelSize(X11View view, int& width, int& height) {
  width = height = 0;
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  // Up to the child of the root; a bounded walk, in case of a strange tree.
  Window w = view.window;
  for (int depth = 0; depth < 64; ++depth) {
    Window parent = 0, root = 0;
    if (!parentOf(dpy(view), w, parent, root)) return false;
    // For view, host window, frame, root, the walk stops with `w` at the frame, whose parent is
    // the root.
    if (parent == root) break;
    w = parent;
  }
  Geometry g;
  if (!geometryOf(dpy(view), w, g)) return false;
  width = g.width;
  height = g.height;
  return width > 0 && height > 0;
}

bool X11GLViewVisible(X11View view, int& hasWindow, int& width, int& height) {
  return X11GLViewVisible(readOnce(view), hasWindow, width, height);
}

bool X11FillParent(X11View view) {
  X11ViewState s = readOnce(view);
  return X11FillParent(view, s);
}

void X11ResizeView(X11View view, int width, int height) {
  // The sizes become unsigned below, where a negative one would turn into a huge width or height.
  if (view.null() || width <= 0 || height <= 0) return;
  X11ErrorTrap trap(view.display);
  XResizeWindow(dpy(view), view.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(dpy(view));
}

X11FocusBefore X11TakeFocus(X11View view) {
  X11FocusBefore before;
  if (view.null()) return before;
  X11ErrorTrap trap(view.display);
  XWindowAttributes a;
  // A window that is not viewable cannot take the focus (a BadMatch).
  if (!XGetWindowAttributes(dpy(view), view.window, &a) || a.map_state != IsViewable) return before;
  Window held = 0;
  XGetInputFocus(dpy(view), &held, &before.revertTo);
  before.window = held;
  // When the view already had the focus, `taken` stays false and giving back does nothing.
  before.taken = held != view.window;
  if (before.taken) XSetInputFocus(dpy(view), view.window, RevertToParent, CurrentTime);
  XFlush(dpy(view));
  return before;
}

void X11GiveBackFocus(X11View view, X11FocusBefore& before) {
  const X11FocusBefore was = before;
  // Cleared ahead of the early returns, so a second call finds nothing to give back.
  before = X11FocusBefore{};
  if (!was.taken || view.null()) return;
  X11ErrorTrap trap(view.display);
  Window held = 0;
  int revert = 0;
  XGetInputFocus(dpy(view), &held, &revert);
  if (held != view.window) return;  // moved on since: not ours to give
  Window to = was.window;
  XWindowAttributes a;
  // None and PointerRoot are not real windows, so their attributes cannot be queried; they are
  // restored directly, with the saved revertTo.
  const bool special = to == None || to == PointerRoot;
  if (!special && (!XGetWindowAttributes(dpy(view), to, &a) || a.map_state != IsViewable)) {
    Window parent = 0, root = 0;
    to = parentOf(dpy(view), view.window, parent, root) ? parent : PointerRoot;
  }
  XSetInputFocus(dpy(view), to, special ? was.revertTo : RevertToParent, CurrentTime);
  XFlush(dpy(view));
}
