#include "ui/editor/view_glue.h"

#include "platform/x11/x11_glue.h"

namespace {

class X11ViewGlue final : public EditorWindowGlue {
 public:
  explicit X11ViewGlue(X11View v) : view_(v) {}
  void refresh() override { X11ReadViewState(view_, parent_, state_); }
  void fillParent() override { X11FillParent(view_, state_); }
  bool parentPointSize(double scale, int& w, int& h) override { return X11ParentPointSize(state_, scale, w, h); }
  bool surfaceBackingRect(int& w, int& h) override { return X11SurfaceBackingRect(state_, w, h); }
  bool visibleBackingRect(int& x, int& y, int& w, int& h, int& top) override {
    return X11VisibleBackingRect(state_, x, y, w, h, top);
  }
  // Only when the view lies outside its parent: a walk up the tree.
  bool windowContentPixelSize(int& w, int& h) override { return X11WindowContentPixelSize(view_, w, h); }
  bool glViewVisible(int& hasWindow, int& w, int& h) override { return X11GLViewVisible(state_, hasWindow, w, h); }
  void takeFocus() override {
    if (!before_.taken) before_ = X11TakeFocus(view_);
  }
  void giveBackFocus() override { X11GiveBackFocus(view_, before_); }

 private:
  X11View view_;
  unsigned long parent_ = 0;  // looked up once: an embedded view keeps its parent
  X11ViewState state_;        // as read by the last refresh()
  X11FocusBefore before_;     // who held the keyboard focus before the view took it
};

}  // namespace

std::unique_ptr<EditorWindowGlue> makeViewGlue(void* display, unsigned long window) {
  X11View v;
  v.display = display;
  v.window = window;
  return std::make_unique<X11ViewGlue>(v);
}
