// A top-level X11 window of the host's own, on a connection of its own: the
// parent a Linux host gives a plug-in's view (X11EmbedWindowID).
#pragma once

#include <memory>
#include <string>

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

  // What the window's events said since the last call.
  struct Events {
    bool closeRequested = false;  // WM_DELETE_WINDOW
    bool resized = false;         // someone else gave it a new size
  };
  Events process();

 private:
  X11HostWindow() = default;
  void* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long deleteAtom_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace vst3host
