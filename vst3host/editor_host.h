// A plug-in's editor in a top-level window of our own, hosted as a Linux host
// does it: the view gets a frame that offers a run loop, a content scale when
// asked for, and the window as its X11EmbedWindowID parent. Keys that reach
// the window itself (while it has the keyboard focus, or sent to it) are
// passed to the view with onKeyDown / onKeyUp, as a host that keeps the
// focus does; the view's own window gets the keys once it takes the focus. Resize requests of
// the plug-in resize the window (then onSize); a window resized by someone
// else asks the view's size constraint first. Everything runs on the thread
// that calls runOnce, as on a host's UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "iplug/vst3/vst3.h"
#include "plug_frame.h"
#include "run_loop.h"
#include "x11_host_window.h"

namespace vst3host {

class EditorHost {
 public:
  struct Options {
    float scale = 0;            // content scale factor given to the view; 0 gives none
    bool offerRunLoop = true;   // the frame offers the run loop
    std::string title = "LevelsInLine";
    // Told of every key the window passed to the view (onKeyDown/onKeyUp)
    // and whether the view handled it.
    std::function<void(const X11HostWindow::Key&, bool handled)> onKey;
  };
  // Creates the controller's "editor" view and attaches it in a new window.
  // Null with `error` set when any step fails (the view is then released).
  static std::unique_ptr<EditorHost> open(vst3::IEditController* controller, const Options& options,
                                          std::string& error);
  ~EditorHost();  // removes and releases the view, then closes the window
  EditorHost(const EditorHost&) = delete;
  EditorHost& operator=(const EditorHost&) = delete;

  // One pass of the UI thread: waits at most `maxMs` for a timer or input
  // (the window's own included) and runs what is due. False once the window
  // was asked to close, or its connection to the X server broke
  // (window().lost()).
  bool runOnce(int maxMs);
  // The window resized by someone else to width x height (as a user does).
  void userResize(int width, int height);

  X11HostWindow& window() { return *window_; }
  RunLoop& loop() { return *loop_.get(); }
  PlugFrame& frame() { return *frame_.get(); }
  vst3::IPlugView* view() { return view_.get(); }

 private:
  class WindowEvents;
  EditorHost() = default;
  void onWindowEvents();

  vst3::Ptr<RunLoop> loop_;
  vst3::Ptr<PlugFrame> frame_;
  vst3::Ptr<vst3::IPlugView> view_;
  std::unique_ptr<X11HostWindow> window_;
  WindowEvents* events_ = nullptr;  // registered with the loop
  std::function<void(const X11HostWindow::Key&, bool)> onKey_;
  bool attached_ = false;
  bool closeRequested_ = false;
};

}  // namespace vst3host
