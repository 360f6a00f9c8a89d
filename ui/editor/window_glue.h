// What the editor asks the window system about its view on every tick, as an
// interface: the editor's own view answers through the X11 glue, and the
// sizing rules can be run against a fake in tests.
#pragma once

class EditorWindowGlue {
 public:
  virtual ~EditorWindowGlue() = default;
  // Reads the window system once; the questions below are answered from
  // that reading (and fillParent keeps it up to date) until the next one.
  virtual void refresh() {}
  // Gives the view the keyboard focus (a rename field opened).
  virtual void takeFocus() {}
  // Gives the focus back to whoever held it before takeFocus, if the view
  // still holds it.
  virtual void giveBackFocus() {}
  // Makes the view fill its parent (X11 has no automatic resizing).
  virtual void fillParent() = 0;
  // The parent's size in points at `scale` pixels per point.
  virtual bool parentPointSize(double scale, int& width, int& height) = 0;
  // The GL surface (the view's window) in pixels.
  virtual bool surfaceBackingRect(int& width, int& height) = 0;
  // The part of the view inside its parent, in pixels.
  virtual bool visibleBackingRect(int& x, int& y, int& width, int& height, int& top) = 0;
  // The top-level window's size in pixels.
  virtual bool windowContentPixelSize(int& width, int& height) = 0;
  // Whether the view can be seen now; `hasWindow` and its pixel size.
  virtual bool glViewVisible(int& hasWindow, int& width, int& height) = 0;
};
