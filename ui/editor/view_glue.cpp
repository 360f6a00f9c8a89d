#include "ui/editor/view_glue.h"

#include "platform/x11/x11_glue.h"

namespace {

class X11ViewGlue final : public EditorWindowGlue {
 public:
  explicit X11ViewGlue(X11View v) : view_(v) {}
  void fillParent() override { X11FillParent(view_); }
  bool parentPointSize(double scale, int& w, int& h) override { return X11ParentPointSize(view_, scale, w, h); }
  bool surfaceBackingRect(int& w, int& h) override { return X11SurfaceBackingRect(view_, w, h); }
  bool visibleBackingRect(int& x, int& y, int& w, int& h, int& top) override {
    return X11VisibleBackingRect(view_, x, y, w, h, top);
  }
  bool windowContentPixelSize(int& w, int& h) override { return X11WindowContentPixelSize(view_, w, h); }
  bool glViewVisible(int& hasWindow, int& w, int& h) override { return X11GLViewVisible(view_, hasWindow, w, h); }

 private:
  X11View view_;
};

}  // namespace

std::unique_ptr<EditorWindowGlue> makeViewGlue(void* display, unsigned long window) {
  X11View v;
  v.display = display;
  v.window = window;
  return std::make_unique<X11ViewGlue>(v);
}
