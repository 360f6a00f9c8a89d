// A top-level X11 window of the host's own, on a connection of its own: the
// parent a Linux host gives a plug-in's view (X11EmbedWindowID).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vst3host {

class X11HostWindow {
 public:
  // Opens the display ($DISPLAY) and maps a width x height window titled
  // `title`; null with `error` set when there is no display.
  static std::unique_ptr<X11HostWindow> open(int width, int height, const std::string& title, std::string& error);
  ~X11HostWindow();
  X11HostWindow(const X11HostWindow&) = delete;
  X11HostWindow& operator=(const X11HostWindow&) = delete;

  unsigned long window() const { return window_; }
  void* display() const { return display_; }
  int fd() const;
  int width() const { return width_; }
  int height() const { return height_; }

  // Resizes the window (pixels); the size is taken at once.
  void resize(int width, int height);
  void map();
  void unmap();

  // A key pressed or released while the window had the keyboard focus (or
  // sent to it), as VST 3 names keys: the UTF-16 character (0 for none), the
  // virtual key code (0 for a plain character) and the modifier bits (Shift
  // 1, Alt 2, Control 4).
  struct Key {
    bool down = true;
    char16_t character = 0;
    int keyCode = 0;
    int modifiers = 0;
  };
  // What the window's events said since the last call.
  struct Events {
    bool closeRequested = false;  // WM_DELETE_WINDOW
    bool resized = false;         // someone else gave it a new size
    std::vector<Key> keys;        // keys that name something (no lone modifiers)
  };
  Events process();
  // Events already read from the connection, waiting in its queue.
  bool eventsQueued() const;

  // Whether the connection to the X server broke (the server went away).
  // The window is then gone for good: every call above does nothing, and
  // the owner ends what it showed in it.
  bool lost() const { return lost_; }

 private:
  X11HostWindow() = default;
  static void onLost(void* self);
  void* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long deleteAtom_ = 0;
  int width_ = 0, height_ = 0;
  bool lost_ = false;
};

}  // namespace vst3host
