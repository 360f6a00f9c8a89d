#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vst3host {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

std::unique_ptr<X11HostWindow> X11HostWindow::open(int width, int height, const std::string& title,
                                                   std::string& error) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    error = "cannot open the X display (is DISPLAY set?)";
    return nullptr;
  }
  std::unique_ptr<X11HostWindow> w(new X11HostWindow);
  w->display_ = d;
  w->width_ = width > 0 ? width : 1;
  w->height_ = height > 0 ? height : 1;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attr{};
  attr.background_pixel = BlackPixel(d, screen);
  attr.event_mask = StructureNotifyMask;
  w->window_ = XCreateWindow(d, RootWindow(d, screen), 0, 0, static_cast<unsigned>(w->width_),
                             static_cast<unsigned>(w->height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWEventMask, &attr);
  XStoreName(d, w->window_, title.c_str());
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(d, w->window_, &del, 1);
  w->deleteAtom_ = del;
  XClassHint cls{const_cast<char*>("levelsinline-gui"), const_cast<char*>("LevelsInLineHost")};
  XSetClassHint(d, w->window_, &cls);
  w->map();
  return w;
}

X11HostWindow::~X11HostWindow() {
  if (!display_) return;
  if (window_) XDestroyWindow(dpy(display_), window_);
  XCloseDisplay(dpy(display_));
}

int X11HostWindow::fd() const { return ConnectionNumber(dpy(display_)); }

void X11HostWindow::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  XResizeWindow(dpy(display_), window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(dpy(display_), False);
}

void X11HostWindow::map() {
  XMapRaised(dpy(display_), window_);
  XSync(dpy(display_), False);
}

void X11HostWindow::unmap() {
  XUnmapWindow(dpy(display_), window_);
  XSync(dpy(display_), False);
}

X11HostWindow::Events X11HostWindow::process() {
  Events out;
  Display* d = dpy(display_);
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && static_cast<unsigned long>(e.xclient.data.l[0]) == deleteAtom_) {
      out.closeRequested = true;
    } else if (e.type == ConfigureNotify && e.xconfigure.window == window_ &&
               (e.xconfigure.width != width_ || e.xconfigure.height != height_)) {
      width_ = e.xconfigure.width;
      height_ = e.xconfigure.height;
      out.resized = true;
    }
  }
  return out;
}

}  // namespace vst3host
