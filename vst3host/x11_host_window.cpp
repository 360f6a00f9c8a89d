#include "x11_host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vst3host {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

// VST 3's virtual key codes for the keys that have no character of their own
// (space has both).
int virtualKeyCode(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return 1;
    case XK_Tab: return 2;
    case XK_Return: return 4;
    case XK_Escape: return 6;
    case XK_space: return 7;
    case XK_End: return 9;
    case XK_Home: return 10;
    case XK_Left: return 11;
    case XK_Up: return 12;
    case XK_Right: return 13;
    case XK_Down: return 14;
    case XK_Page_Up: return 15;
    case XK_Page_Down: return 16;
    case XK_KP_Enter: return 19;
    case XK_Insert: return 21;
    case XK_Delete: return 22;
    default: break;
  }
  if (sym >= XK_F1 && sym <= XK_F12) return 40 + static_cast<int>(sym - XK_F1);
  return 0;
}

// The character of a keysym: Latin-1 keysyms are their code points, and
// Unicode keysyms carry theirs; 0 for every other (characters outside the
// basic plane do not fit a UTF-16 unit).
char16_t keyCharacter(KeySym sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<char16_t>(sym);
  if ((sym & 0xFF000000UL) == 0x01000000UL && (sym & 0xFFFFFFUL) <= 0xFFFF)
    return static_cast<char16_t>(sym & 0xFFFF);
  return 0;
}

// Xlib's own handler of a broken connection prints a line and ends the
// process, whichever connection broke. A host decides for itself: this one
// returns, and then the connection's exit handler runs (libX11 1.8).
int returnFromIOError(Display*) { return 0; }

X11HostWindow::Key translateKey(XKeyEvent& e) {
  X11HostWindow::Key k;
  k.down = e.type == KeyPress;
  char buf[8];
  KeySym sym = NoSymbol;
  XLookupString(&e, buf, sizeof buf, &sym, nullptr);  // the keysym with Shift applied
  k.keyCode = virtualKeyCode(sym);
  k.character = keyCharacter(sym);
  k.modifiers = ((e.state & ShiftMask) ? 1 : 0) | ((e.state & Mod1Mask) ? 2 : 0) | ((e.state & ControlMask) ? 4 : 0);
  return k;
}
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
  // The server going away marks this window lost instead of ending the
  // process; Xlib then returns at once from every call on the connection.
  // A plug-in's own connection to the server breaks too, and ends in the
  // exit handler it has (Xlib's default one ends the process).
  XSetIOErrorHandler(returnFromIOError);
  XSetIOErrorExitHandler(
      d, [](Display*, void* self) { onLost(self); }, w.get());
  w->width_ = width > 0 ? width : 1;
  w->height_ = height > 0 ? height : 1;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attr{};
  attr.background_pixel = BlackPixel(d, screen);
  // Keys: a host keeps the keyboard focus on its own window until a plug-in
  // takes it, and passes the keys it gets to the plug-in's view.
  attr.event_mask = StructureNotifyMask | KeyPressMask | KeyReleaseMask;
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
  if (window_ && !lost_) XDestroyWindow(dpy(display_), window_);
  XCloseDisplay(dpy(display_));
}

void X11HostWindow::onLost(void* self) { static_cast<X11HostWindow*>(self)->lost_ = true; }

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

bool X11HostWindow::eventsQueued() const { return XEventsQueued(dpy(display_), QueuedAlready) > 0; }

X11HostWindow::Events X11HostWindow::process() {
  Events out;
  Display* d = dpy(display_);
  while (!lost_ && XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && static_cast<unsigned long>(e.xclient.data.l[0]) == deleteAtom_) {
      out.closeRequested = true;
    } else if (e.type == ConfigureNotify && e.xconfigure.window == window_ &&
               (e.xconfigure.width != width_ || e.xconfigure.height != height_)) {
      width_ = e.xconfigure.width;
      height_ = e.xconfigure.height;
      out.resized = true;
    } else if (e.type == KeyPress || e.type == KeyRelease) {
      const Key k = translateKey(e.xkey);
      if (k.character != 0 || k.keyCode != 0) out.keys.push_back(k);
    }
  }
  return out;
}

}  // namespace vst3host
