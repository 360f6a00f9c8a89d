#include "platform/x11/x11_glue.h"

#include <X11/Xlib.h>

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
  if (children) XFree(children);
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

bool X11ParentPointSize(X11View view, double scale, int& width, int& height) {
  width = height = 0;
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  Window parent = 0, root = 0;
  Geometry g;
  if (!parentOf(dpy(view), view.window, parent, root) || !geometryOf(dpy(view), parent, g)) return false;
  width = toPoints(g.width, scale);
  height = toPoints(g.height, scale);
  return width > 0 && height > 0;
}

bool X11SurfaceBackingRect(X11View view, int& width, int& height) {
  width = height = 0;
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  Geometry g;
  if (!geometryOf(dpy(view), view.window, g)) return false;
  width = g.width;
  height = g.height;
  return width > 0 && height > 0;
}

bool X11VisibleBackingRect(X11View view, int& x, int& y, int& width, int& height, int& top) {
  x = y = width = height = top = 0;
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  Window parent = 0, root = 0;
  Geometry self, outer;
  if (!geometryOf(dpy(view), view.window, self) || !parentOf(dpy(view), view.window, parent, root) ||
      !geometryOf(dpy(view), parent, outer))
    return false;
  // The parent's area in the view's own coordinates, intersected with the
  // view.
  const int left = std::max(0, -self.x), upper = std::max(0, -self.y);
  const int right = std::min(self.width, outer.width - self.x);
  const int lower = std::min(self.height, outer.height - self.y);
  if (right <= left || lower <= upper) return false;
  x = left;
  y = upper;
  width = right - left;
  height = lower - upper;
  top = upper;
  return true;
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
  hasWindow = width = height = 0;
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy(view), view.window, &a)) return false;
  hasWindow = 1;
  width = a.width;
  height = a.height;
  return a.map_state == IsViewable;
}

bool X11FillParent(X11View view) {
  if (view.null()) return false;
  X11ErrorTrap trap(view.display);
  Window parent = 0, root = 0;
  Geometry self, outer;
  if (!geometryOf(dpy(view), view.window, self) || !parentOf(dpy(view), view.window, parent, root) ||
      !geometryOf(dpy(view), parent, outer) || outer.width < 1 || outer.height < 1)
    return false;
  if (self.x == 0 && self.y == 0 && self.width == outer.width && self.height == outer.height) return true;
  XMoveResizeWindow(dpy(view), view.window, 0, 0, static_cast<unsigned>(outer.width),
                    static_cast<unsigned>(outer.height));
  XFlush(dpy(view));
  return true;
}

void X11ResizeView(X11View view, int width, int height) {
  if (view.null() || width <= 0 || height <= 0) return;
  X11ErrorTrap trap(view.display);
  XResizeWindow(dpy(view), view.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(dpy(view));
}
