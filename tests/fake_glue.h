// The window system's answers to the editor, chosen by the test: a stand-in
// for the X11 glue that the sizing and drawing rules run against. Sizes in
// points for the parent, in pixels for the rest.
#pragma once

#include "ui/editor/window_glue.h"

struct FakeGlue : EditorWindowGlue {
  int parentW = 720, parentH = 440;
  bool visible = true;
  int visibleW = 720, visibleH = 440;
  int surfaceW = 720, surfaceH = 440;
  int contentW = 0, contentH = 0;  // 0: the top-level window's size is not known
  int fills = 0;                   // fillParent calls

  void fillParent() override { ++fills; }
  bool parentPointSize(double, int& w, int& h) override {
    w = parentW;
    h = parentH;
    return w > 0 && h > 0;
  }
  bool surfaceBackingRect(int& w, int& h) override {
    w = surfaceW;
    h = surfaceH;
    return w > 0 && h > 0;
  }
  bool visibleBackingRect(int& x, int& y, int& w, int& h, int& top) override {
    x = y = top = 0;
    w = visibleW;
    h = visibleH;
    return visible;
  }
  bool windowContentPixelSize(int& w, int& h) override {
    w = contentW;
    h = contentH;
    return w > 0 && h > 0;
  }
  bool glViewVisible(int& has, int& w, int& h) override {
    has = 1;
    w = surfaceW;
    h = surfaceH;
    return true;
  }
};
