// Presenting a drawn frame without making the UI thread wait for the
// renderer. A frame's GL calls are submitted with a fence behind them; ticks
// later, once the fence says the renderer is done, the picture is swapped
// onto the window, which then costs only the copy. A driver without fences
// reports every frame finished at once (the swap then waits as it must).
//
// Every call needs the view's GL context current on the calling thread.
#pragma once

class GlPresenter {
 public:
  GlPresenter() = default;
  GlPresenter(const GlPresenter&) = delete;
  GlPresenter& operator=(const GlPresenter&) = delete;

  // The frame's GL calls are made: fences them and hands them to the
  // renderer.
  void submit();
  // Whether the renderer finished the submitted frame; never waits.
  bool finished();
  // Swaps the finished frame onto `window` (an X window of the Xlib
  // `display`), without waiting for a vertical blank, and forgets it.
  void present(void* display, unsigned long window);
  // Forgets a submitted frame without showing it.
  void drop();
  // The same without a current context (the context is going: its fence
  // goes with it).
  void forget() {
    fence_ = nullptr;
    pending_ = false;
  }
  bool pending() const { return pending_; }

 private:
  void* fence_ = nullptr;  // GLsync, null when the driver gave none
  bool pending_ = false;
};
