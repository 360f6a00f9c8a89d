// The editor in a real X server (Xvfb of the test's own): the instance's view
// attached in a host window through the framework, driven by the host's run
// loop. What the window shows is compared with the offscreen render of the
// panel state the editor assembles (same Mesa, same pixels); the window glue
// and the X error trap are checked against real windows; opening and closing
// 100 times leaves nothing behind; faults leave an empty editor and a running
// host.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x11_glue.h"
#include "plugin_fixture.h"
#include "editor_fixture.h"
#include "fake_glue.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/editor/window_glue.h"
#include "ui/panel/panel_image.h"
#include "ui/render/png_io.h"
#include "vst3host/editor_host.h"
#include "vuvir/shm/owner_side.h"
#include "xvfb_display.h"

// Xlib last: its macros (None, Status, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

#define REQUIRE_XVFB()                                                       \
  if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";    \
  xtest::Xvfb xvfb;                                                          \
  ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"

// The test's own connection, as a screenshot tool has one.
struct Screen {
  Display* d = XOpenDisplay(nullptr);
  ~Screen() {
    if (d) XCloseDisplay(d);
  }
  Window child(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window c = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) && n > 0) c = kids[0];
    if (kids) XFree(kids);
    return c;
  }
  bool size(Window w, int& width, int& height) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
  }
  // The window's pixels as RGBA, top row first.
  bool grab(Window w, int& width, int& height, std::vector<uint8_t>& rgba) {
    if (!size(w, width, height)) return false;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return false;
    rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        uint8_t* o = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        o[0] = static_cast<uint8_t>((p >> 16) & 0xFF);
        o[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
        o[2] = static_cast<uint8_t>(p & 0xFF);
        o[3] = 255;
      }
    }
    XDestroyImage(img);
    return true;
  }
  int windowsUnderRoot() { return countTree(DefaultRootWindow(d)); }
  int countTree(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    int total = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
      total = static_cast<int>(n);
      for (unsigned i = 0; i < n; ++i) total += countTree(kids[i]);
    }
    if (kids) XFree(kids);
    return total;
  }
};

// How far a window region is from an image: pixels with any channel more
// than `tolerance` apart.
struct Diff {
  long differing = 0;
  int worst = 0;
};
Diff compare(const std::vector<uint8_t>& win, int winW, int x0, int y0, const std::vector<uint8_t>& img, int w, int h,
             int tolerance = 2) {
  Diff d;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = &win[(static_cast<std::size_t>(y + y0) * winW + x + x0) * 4];
      const uint8_t* b = &img[(static_cast<std::size_t>(y) * w + x) * 4];
      int m = 0;
      for (int c = 0; c < 3; ++c) m = std::max(m, std::abs(int(a[c]) - int(b[c])));
      d.worst = std::max(d.worst, m);
      if (m > tolerance) ++d.differing;
    }
  }
  return d;
}

// Offscreen renders on a thread of their own: with glvnd, a thread whose EGL
// context is current cannot make the editor's GLX context current.
class OffscreenRenderer {
 public:
  OffscreenRenderer() : thread_([this] { run(); }) {}
  ~OffscreenRenderer() {
    {
      std::lock_guard l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  bool render(const liui::PanelState& s, float scale, std::vector<uint8_t>& rgba, std::string& error) {
    std::unique_lock l(m_);
    state_ = &s;
    scale_ = scale;
    out_ = &rgba;
    done_ = false;
    cv_.notify_all();
    cv_.wait(l, [&] { return done_; });
    error = error_;
    return ok_;
  }

 private:
  void run() {
    liui::PanelImage image;
    std::unique_lock l(m_);
    for (;;) {
      cv_.wait(l, [&] { return stop_ || state_; });
      if (stop_) return;
      ok_ = image.render(*state_, scale_, nullptr, *out_);
      error_ = image.error();
      state_ = nullptr;
      done_ = true;
      cv_.notify_all();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  const liui::PanelState* state_ = nullptr;
  float scale_ = 1;
  std::vector<uint8_t>* out_ = nullptr;
  bool ok_ = false, done_ = false, stop_ = false;
  std::string error_;
  std::thread thread_;
};

// The frame budget's clock in these tests: a second passes with every host
// loop pass, so no frame waits for its turn (the renderer still takes its
// real time).
double gClock = 1000;
double testClock() { return gClock; }

// One instance with its editor open in a host window of ours.
struct Live {
  plugtest::Instance driver{512, false};
  std::unique_ptr<vst3host::EditorHost> host;
  Screen screen;
  OffscreenRenderer offscreen;

  explicit Live(float scale = 0) {
    levelsinline::FrameBudget::shared().useClock(testClock);
    vst3host::EditorHost::Options o;
    o.scale = scale;
    std::string error;
    host = vst3host::EditorHost::open(driver.subject->controller(), o, error);
    EXPECT_TRUE(host) << error;
  }
  ~Live() {
    host.reset();
    levelsinline::FrameBudget::shared().useClock(nullptr);
  }
  LevelsInLineUI* ui() { return editorOf(*driver.plug); }
  Window hostWindow() { return host->window().window(); }
  Window view() { return screen.child(hostWindow()); }
  // The state the editor assembles now, under the UI lock as its tick
  // assembles it.
  liui::PanelState current() {
    liui::PanelState s;
    std::vector<LevelsInLineUI::RowRef> refs;
    auto lock = driver.plug->LockUI();
    ui()->buildState(s, refs);
    return s;
  }

  // Host-loop passes with a tick each: the editor's timer is forced.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      gClock += 1;
      host->loop().pump(true);
      host->runOnce(0);
    }
  }
  // Passes until the window shows the state the editor assembles now: drawn
  // and presented (generous, for a slow machine). False if it never does.
  bool settle() {
    for (int i = 0; i < 2000; ++i) {
      frames(1);
      const liui::PanelState s = current();
      if (ui()->frameStats().presented > 0 && !ui()->frameInFlight() && s == ui()->shownState()) return true;
      usleep(2000);
    }
    return false;
  }
  // Until the view is mapped and shows its panel.
  bool waitShown() {
    for (int i = 0; i < 400; ++i) {
      frames(1);
      XWindowAttributes a;
      if (view() && XGetWindowAttributes(screen.d, view(), &a) && a.map_state == IsViewable && ui()->drawingContext() &&
          ui()->input().hitMap.hits.size() > 0)
        return settle();
      usleep(5000);
    }
    return false;
  }
  // The state the next frame draws, rendered offscreen at `scale`.
  std::vector<uint8_t> expected(float scale, liui::PanelState* out = nullptr) {
    const liui::PanelState s = current();
    std::vector<uint8_t> rgba;
    std::string error;
    EXPECT_TRUE(offscreen.render(s, scale, rgba, error)) << error;
    if (out) *out = s;
    return rgba;
  }
  // The view's pixels against the offscreen render of the state it drew.
  // Both images are kept in the working folder when they differ and
  // `keep` is set.
  Diff shownAgainstExpected(float scale, int x0 = 0, int y0 = 0, bool keep = true) {
    const std::vector<uint8_t> want = expected(scale);
    int w = 0, h = 0;
    std::vector<uint8_t> got;
    EXPECT_TRUE(screen.grab(view(), w, h, got));
    const int ew = liui::PanelImage::widthAt(scale), eh = liui::PanelImage::heightAt(scale);
    if (w < x0 + ew || h < y0 + eh) {
      ADD_FAILURE() << "view is " << w << "x" << h << ", expected at least " << x0 + ew << "x" << y0 + eh;
      return Diff{1, 255};
    }
    const Diff d = compare(got, w, x0, y0, want, ew, eh);
    if (d.differing > 0 && keep) {
      // Kept for a look at what differs.
      static int n = 0;
      const std::string stem = std::string("editor_window_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(n++);
      liui::writePng(stem + "_shown.png", w, h, got);
      liui::writePng(stem + "_expected.png", ew, eh, want);
    }
    return d;
  }
};

// ---- the glue and the error trap against real windows ----

int gHostErrors = 0;
std::vector<Display*> gHostErrorDisplays;
int hostHandler(Display* d, XErrorEvent*) {
  ++gHostErrors;
  gHostErrorDisplays.push_back(d);
  return 0;
}

TEST(X11Glue, NullViewsAndRealWindows) {
  int a = 7, b = 7, c = 7, d = 7, e = 7;
  EXPECT_FALSE(X11ParentPointSize(X11View{}, 1, a, b));
  EXPECT_EQ(a + b, 0);
  EXPECT_FALSE(X11SurfaceBackingRect(X11View{}, a, b));
  EXPECT_FALSE(X11VisibleBackingRect(X11View{}, a, b, c, d, e));
  EXPECT_EQ(a + b + c + d + e, 0);
  EXPECT_FALSE(X11WindowContentPixelSize(X11View{}, a, b));
  EXPECT_FALSE(X11GLViewVisible(X11View{}, a, b, c));
  EXPECT_FALSE(X11FillParent(X11View{}));
  X11ResizeView(X11View{}, 10, 10);
  EXPECT_EQ(X11ConnectionFd(nullptr), -1);

  REQUIRE_XVFB();
  Screen s;
  ASSERT_NE(s.d, nullptr);
  const Window root = DefaultRootWindow(s.d);
  const Window top = XCreateSimpleWindow(s.d, root, 0, 0, 800, 500, 0, 0, 0);
  const Window parent = XCreateSimpleWindow(s.d, top, 0, 0, 600, 400, 0, 0, 0);
  const Window viewWin = XCreateSimpleWindow(s.d, parent, 0, 0, 900, 300, 0, 0, 0);
  XMapWindow(s.d, viewWin);
  XMapWindow(s.d, parent);
  XSync(s.d, False);
  const X11View v{s.d, viewWin};
  EXPECT_TRUE(X11ParentPointSize(v, 2.0, a, b));
  EXPECT_EQ(a, 300);
  EXPECT_EQ(b, 200);
  EXPECT_TRUE(X11SurfaceBackingRect(v, a, b));
  EXPECT_EQ(a, 900);
  ASSERT_TRUE(X11VisibleBackingRect(v, a, b, c, d, e));  // clipped by the parent on the right
  EXPECT_EQ(c, 600);
  EXPECT_EQ(d, 300);
  EXPECT_EQ(e, 0);
  EXPECT_TRUE(X11WindowContentPixelSize(v, a, b));
  EXPECT_EQ(a, 800);
  EXPECT_EQ(b, 500);
  EXPECT_FALSE(X11GLViewVisible(v, a, b, c));  // the top-level is not mapped
  EXPECT_EQ(a, 1);
  XMapWindow(s.d, top);
  XSync(s.d, False);
  EXPECT_TRUE(X11GLViewVisible(v, a, b, c));
  EXPECT_TRUE(X11FillParent(v));
  EXPECT_TRUE(X11SurfaceBackingRect(v, a, b));
  EXPECT_EQ(a, 600);
  EXPECT_EQ(b, 400);

  // One reading answers for the whole frame; a kept parent is used as it is
  // until it goes.
  unsigned long knownParent = 0;
  X11ViewState st;
  ASSERT_TRUE(X11ReadViewState(v, knownParent, st));
  EXPECT_EQ(knownParent, parent);
  EXPECT_TRUE(st.viewable && st.hasParent);
  EXPECT_EQ(st.parentWidth, 600);
  XResizeWindow(s.d, parent, 500, 400);
  XSync(s.d, False);
  EXPECT_TRUE(X11SurfaceBackingRect(st, a, b));
  EXPECT_EQ(a, 600) << "answered from the reading, not the server";
  EXPECT_TRUE(X11FillParent(v, st));
  EXPECT_EQ(st.width, 600) << "filled already as read";
  ASSERT_TRUE(X11ReadViewState(v, knownParent, st));
  EXPECT_TRUE(X11FillParent(v, st));
  EXPECT_EQ(st.width, 500);
  XSync(s.d, False);
  EXPECT_TRUE(X11SurfaceBackingRect(v, a, b));
  EXPECT_EQ(a, 500);

  // The keyboard focus taken for a rename goes back to its holder, unless
  // it moved on meanwhile; a holder that went gives it to the view's parent.
  auto focus = [&] {
    Window w = 0;
    int r = 0;
    XGetInputFocus(s.d, &w, &r);
    return w;
  };
  XSetInputFocus(s.d, top, RevertToParent, CurrentTime);
  X11FocusBefore before = X11TakeFocus(v);
  EXPECT_TRUE(before.taken);
  EXPECT_EQ(focus(), viewWin);
  X11GiveBackFocus(v, before);
  EXPECT_EQ(focus(), top);
  EXPECT_FALSE(before.taken);
  before = X11TakeFocus(v);
  XSetInputFocus(s.d, parent, RevertToParent, CurrentTime);
  X11GiveBackFocus(v, before);
  EXPECT_EQ(focus(), parent) << "the focus had moved on: left where it is";
  const Window other = XCreateSimpleWindow(s.d, top, 0, 0, 10, 10, 0, 0, 0);
  XMapWindow(s.d, other);
  XSync(s.d, False);
  XSetInputFocus(s.d, other, RevertToParent, CurrentTime);
  before = X11TakeFocus(v);
  XDestroyWindow(s.d, other);
  XSync(s.d, False);
  X11GiveBackFocus(v, before);
  EXPECT_EQ(focus(), parent);

  // A destroyed view: every answer is "unknown", and the host's own error
  // handler hears nothing of it.
  XSetErrorHandler(hostHandler);
  gHostErrors = 0;
  XDestroyWindow(s.d, viewWin);
  XSync(s.d, False);
  EXPECT_FALSE(X11ParentPointSize(v, 1, a, b));
  EXPECT_FALSE(X11SurfaceBackingRect(v, a, b));
  EXPECT_FALSE(X11VisibleBackingRect(v, a, b, c, d, e));
  EXPECT_FALSE(X11WindowContentPixelSize(v, a, b));
  EXPECT_FALSE(X11GLViewVisible(v, a, b, c));
  EXPECT_FALSE(X11FillParent(v));
  X11ResizeView(v, 10, 10);
  EXPECT_FALSE(X11ReadViewState(v, knownParent, st));
  EXPECT_FALSE(st.hasView || st.hasParent);
  before = X11TakeFocus(v);
  EXPECT_FALSE(before.taken);
  X11GiveBackFocus(v, before);
  EXPECT_EQ(gHostErrors, 0);
  EXPECT_EQ(XSetErrorHandler(nullptr), hostHandler) << "the host's handler was replaced";
}

// While a trap is open, errors of other connections still reach the handler
// installed before (the host's); when it ends, that handler is back.
TEST(X11Glue, TheTrapChainsOtherConnectionsErrorsToTheHost) {
  REQUIRE_XVFB();
  Display* host = XOpenDisplay(nullptr);
  Display* ours = XOpenDisplay(nullptr);
  ASSERT_TRUE(host && ours);
  XSetErrorHandler(hostHandler);
  gHostErrors = 0;
  {
    X11ErrorTrap outer(ours);
    {
      X11ErrorTrap inner(ours);
      XMapWindow(ours, 0x1234567);  // no such window
      XSync(ours, False);
      EXPECT_EQ(inner.errors(), 1);
    }
    XMapWindow(host, 0x1234567);
    XSync(host, False);
    EXPECT_EQ(gHostErrors, 1);
    EXPECT_EQ(outer.errors(), 1);
    XMapWindow(ours, 0x1234567);  // reported when the trap ends (its XSync)
  }
  EXPECT_EQ(gHostErrors, 1);
  EXPECT_EQ(XSetErrorHandler(nullptr), hostHandler);
  XCloseDisplay(ours);
  XCloseDisplay(host);
}

// ---- the live editor ----

// The window shows exactly the offscreen render of the state the editor
// assembles (the same Mesa draws both), and the panel covers the view.
TEST(EditorWindow, TheWindowShowsThePanelOfTheLiveState) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  int w = 0, h = 0;
  ASSERT_TRUE(live.screen.size(live.view(), w, h));
  EXPECT_EQ(w, 720);
  EXPECT_EQ(h, 440);
  ASSERT_TRUE(live.settle());
  const Diff d = live.shownAgainstExpected(1.0f);
  EXPECT_EQ(d.differing, 0) << "worst channel difference " << d.worst;
  EXPECT_TRUE(live.ui()->isRunning());
  EXPECT_FLOAT_EQ(live.ui()->input().panelScale, 1.0f);
}

// A capture's progress is in the very next frame; another instance appears
// in the list and leaves it once its beats are more than 10 s old.
TEST(EditorWindow, ProgressAndOtherInstancesShowInTheNextFrame) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  LevelsInLine& plug = *live.driver.plug;
  plug.GetParam(kCaptureLength)->Set(4);
  plug.requestCapture();
  for (int i = 0; i < 40; ++i) {  // about 0.4 s of a loud sine through the host's process calls
    for (int k = 0; k < 512; ++k) live.driver.in32[0][k] = live.driver.in32[1][k] = 0.5f * std::sin(0.06f * (i * 512 + k));
    live.driver.process(512);
  }
  ASSERT_GT(plug.snapshot().progress, 0.05f);
  EXPECT_GT(live.shownAgainstExpected(1.0f, 0, 0, false).differing, 0) << "the window already shows the progress";
  ASSERT_TRUE(live.settle());
  Diff d = live.shownAgainstExpected(1.0f);
  EXPECT_EQ(d.differing, 0) << "worst " << d.worst;

  vuvir::shm::Client other(harness::processSegment());
  ASSERT_TRUE(other.open(plugtest::TestClock::read()));
  vuvir::shm::TrackInfo t;
  std::snprintf(t.name, sizeof t.name, "Other track");
  t.hasResult = 1;
  t.heard = 1;
  t.gainDb = 4.5f;
  ASSERT_TRUE(vuvir::shm::publishInfo(other, t));
  other.heartbeat(plugtest::TestClock::read() - 9);  // its last beat, 9 s ago
  ASSERT_TRUE(live.settle());
  liui::PanelState s;
  live.expected(1.0f, &s);
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(live.shownAgainstExpected(1.0f).differing, 0);
  // Gone once its beat is more than 10 s old, with no event of its own.
  plugtest::TestClock::advance(2);
  ASSERT_TRUE(live.settle());
  live.expected(1.0f, &s);
  EXPECT_EQ(s.rows.size(), 1u);
  ASSERT_TRUE(live.settle());
  EXPECT_EQ(live.shownAgainstExpected(1.0f).differing, 0);
  other.close();
}

// The plug-in's own request resizes the host window (at twice the size the
// panel is drawn at scale 2); a host that ignores the size constraint and
// makes the window 1440 x 440 gets the panel letterboxed at scale 1 with
// 360-pixel bars, and after half a second the stored size follows its width
// in the panel's aspect, without a request.
TEST(EditorWindow, ResizesKeepThePanelsAspect) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  live.frames(3);  // the host opened the view at the stored size: followed from now on
  EXPECT_EQ(live.ui()->hostFollower().mode(), levelsinline::HostFollower::Mode::Following);
  LevelsInLine& plug = *live.driver.plug;
  {
    auto ui = plug.LockUI();
    EXPECT_TRUE(plug.requestEditorResize(1440, 0));
  }
  EXPECT_EQ(live.host->window().width(), 1440);
  EXPECT_EQ(live.host->window().height(), 880);
  live.frames(3);
  int w = 0, h = 0;
  ASSERT_TRUE(live.screen.size(live.view(), w, h));
  EXPECT_EQ(w, 1440);
  EXPECT_EQ(h, 880);
  ASSERT_TRUE(live.settle());
  EXPECT_FLOAT_EQ(live.ui()->input().panelScale, 2.0f);
  Diff d = live.shownAgainstExpected(2.0f);
  EXPECT_EQ(d.differing, 0) << "worst " << d.worst;

  const std::size_t requests = live.host->frame().requests().size();
  live.host->window().resize(1440, 440);  // no constraint asked
  ASSERT_TRUE(live.settle());
  EXPECT_FLOAT_EQ(live.ui()->input().panelScale, 1.0f);
  EXPECT_FLOAT_EQ(live.ui()->input().panelOffsetX, 360.0f);
  d = live.shownAgainstExpected(1.0f, 360, 0);
  EXPECT_EQ(d.differing, 0) << "worst " << d.worst;
  std::vector<uint8_t> px;
  ASSERT_TRUE(live.screen.grab(live.view(), w, h, px));
  for (int x : {0, 359, 1080, 1439}) {
    const uint8_t* p = &px[(static_cast<std::size_t>(200) * w + x) * 4];
    EXPECT_EQ(p[0], 10) << x;
    EXPECT_EQ(p[1], 12) << x;
    EXPECT_EQ(p[2], 15) << x;
  }
  live.frames(3);
  EXPECT_EQ(plug.storedEditorWidth(), 1440);
  EXPECT_EQ(plug.storedEditorHeight(), 880);
  EXPECT_EQ(live.host->frame().requests().size(), requests);
  EXPECT_EQ(live.host->window().height(), 440);
}

// When the visible part is 300 pixels lower than the GL surface, the panel
// is drawn into that visible top part (the viewport starts 300 pixels above
// the surface's bottom edge) and the rest is cleared.
TEST(EditorWindow, TheDrawingTakesTheVisibleTopOfATallerSurface) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  FakeGlue glue;  // a visible part lower than the surface
  glue.visibleH = 140;
  glue.contentW = 720;
  glue.contentH = 440;
  live.ui()->useGlue(&glue);
  ASSERT_TRUE(live.settle());
  EXPECT_FLOAT_EQ(live.ui()->input().panelScale, 140.0f / 440.0f);
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  ASSERT_TRUE(live.screen.grab(live.view(), w, h, px));
  long painted = 0, clearBelow = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
      const bool clear = p[0] == 10 && p[1] == 12 && p[2] == 15;
      if (y < 140 && !clear) ++painted;
      if (y >= 140 && clear) ++clearBelow;
    }
  }
  EXPECT_GT(painted, 5000);
  EXPECT_EQ(clearBelow, static_cast<long>(w) * (h - 140));
  live.ui()->useGlue(nullptr);
}

// After the view's close event the ticks do nothing (nothing new is drawn)
// until the host closes and opens the editor again.
TEST(EditorWindow, AfterTheCloseEventTicksDoNothing) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  Screen& s = live.screen;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = live.view();
  e.xclient.message_type = XInternAtom(s.d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(s.d, "WM_DELETE_WINDOW", False));
  XSendEvent(s.d, live.view(), False, 0, &e);
  XSync(s.d, False);
  for (int i = 0; i < 50 && live.ui()->isRunning(); ++i) {
    live.frames(1);
    usleep(5000);
  }
  ASSERT_FALSE(live.ui()->isRunning());
  live.driver.plug->setLocked(true);  // shown only by a new frame
  live.frames(3);
  EXPECT_GT(live.shownAgainstExpected(1.0f, 0, 0, false).differing, 0);
  live.host.reset();
  std::string error;
  live.host = vst3host::EditorHost::open(live.driver.subject->controller(), {}, error);
  ASSERT_TRUE(live.host) << error;
  ASSERT_TRUE(live.waitShown());
  ASSERT_TRUE(live.settle());
  EXPECT_EQ(live.shownAgainstExpected(1.0f).differing, 0);
}

// Two, then eight editors open at once in one process, each in its own host
// window on the same UI thread: every one draws its own panel. The windows
// overlap; raising one exposes it, and it draws again.
TEST(EditorWindow, SeveralEditorsInOneProcessEachShowTheirPanel) {
  REQUIRE_XVFB();
  for (int n : {2, 8}) {
    std::vector<std::unique_ptr<Live>> lives;
    for (int i = 0; i < n; ++i) {
      lives.push_back(std::make_unique<Live>());
      ASSERT_TRUE(lives.back()->host);
    }
    // The host's loop runs every editor's timer, round after round.
    const auto allShowTheirState = [&] {
      for (int round = 0; round < 2000; ++round) {
        bool all = true;
        for (auto& l : lives) {
          {
            auto lock = l->driver.plug->LockUI();
            l->driver.plug->OnIdle();  // publishes its row for the others
          }
          l->frames(1);
          const liui::PanelState s = l->current();
          all = all && l->ui()->frameStats().presented > 0 && !l->ui()->frameInFlight() && s == l->ui()->shownState();
        }
        if (all) return true;
        usleep(2000);
      }
      return false;
    };
    ASSERT_TRUE(allShowTheirState()) << n << " editors";
    for (auto& l : lives) {
      ASSERT_EQ(l->ui()->shownState().rows.size(), static_cast<std::size_t>(n));
      XRaiseWindow(l->screen.d, l->hostWindow());
      XSync(l->screen.d, False);
      ASSERT_TRUE(allShowTheirState());
      EXPECT_EQ(l->shownAgainstExpected(1.0f).differing, 0) << "editor " << (&l - &lives[0]) << " of " << n;
    }
  }
}

// A rename takes the keyboard focus for the editor's window; once it ends
// (Escape in the view, Return passed by the host) the focus goes back to the
// host's window, so its shortcuts work again.
TEST(EditorWindow, ARenameGivesTheKeyboardFocusBack) {
  REQUIRE_XVFB();
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  Screen& s = live.screen;
  auto focusIs = [&](Window want) {  // the editor's requests go on its own connection
    for (int i = 0; i < 1000; ++i) {
      Window w = 0;
      int r = 0;
      XGetInputFocus(s.d, &w, &r);
      if (w == want) return true;
      usleep(5000);
    }
    return false;
  };
  XSetInputFocus(s.d, live.hostWindow(), RevertToParent, CurrentTime);
  XSync(s.d, False);
  liui::Rect name{};
  for (const liui::Hit& h : live.ui()->input().hitMap.hits)
    if (h.ctrl == liui::PanelState::Ctrl::RowName && h.index == 0) name = h.rect;
  ASSERT_GT(name.w, 0) << "no row name to double-click";
  const levelsinline::EditorInput& in = live.ui()->input();
  const float x = in.panelOffsetX + (name.x + name.w / 2) * in.panelScale;
  const float y = in.panelOffsetY + (name.y + name.h / 2) * in.panelScale;
  // Events arrive on the host's run loop, under the UI lock.
  auto doubleClick = [&](double t) {
    auto lock = live.driver.plug->LockUI();
    live.ui()->onButtonPress(0, t, x, y);  // Pugl's primary button
    live.ui()->onButtonRelease(0);
    live.ui()->onButtonPress(0, t + 0.1, x, y);
    live.ui()->onButtonRelease(0);
  };

  doubleClick(10.0);
  ASSERT_TRUE(live.ui()->input().rename.renaming);
  EXPECT_TRUE(focusIs(live.view()));
  live.frames(2);
  EXPECT_TRUE(focusIs(live.view())) << "kept while the field is open";
  {
    auto lock = live.driver.plug->LockUI();
    live.ui()->onKey(levelsinline::EditKey::Escape, false, false);
  }
  ASSERT_TRUE(live.settle());  // the field is gone from the window too
  EXPECT_FALSE(live.ui()->input().rename.renaming);
  EXPECT_TRUE(focusIs(live.hostWindow()));

  doubleClick(20.0);
  ASSERT_TRUE(live.ui()->input().rename.renaming);
  EXPECT_TRUE(focusIs(live.view()));
  {
    auto lock = live.driver.plug->LockUI();
    EXPECT_TRUE(live.ui()->onHostKey(true, 0, levelsinline::kHostKeyReturn, 0)) << "Return ends the rename";
  }
  EXPECT_TRUE(focusIs(live.hostWindow()));
}

// ---- lifecycle and faults ----

long residentKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapKb() { return static_cast<long>(mallinfo2().uordblks / 1024); }

int openFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// 100 editors opened, drawn and closed in one process: memory, descriptors
// and X windows stay where they were after the first few.
TEST(EditorWindow, OpeningAndClosingAHundredTimesLeavesNothing) {
  REQUIRE_XVFB();
  plugtest::Instance driver(512, false);
  Screen screen;
  auto cycle = [&] {
    std::string error;
    auto host = vst3host::EditorHost::open(driver.subject->controller(), {}, error);
    ASSERT_TRUE(host) << error;
    for (int i = 0; i < 3; ++i) {
      host->loop().pump(true);
      host->runOnce(0);
    }
    ASSERT_NE(editorOf(*driver.plug), nullptr);
  };
  for (int i = 0; i < 5; ++i) cycle();  // caches of the GL driver fill once
  const long kb = residentKb();
  const long heap = heapKb();
  const int fds = openFds();
  const int windows = screen.windowsUnderRoot();
  for (int i = 0; i < 100; ++i) {
    cycle();
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(editorOf(*driver.plug), nullptr);
  EXPECT_EQ(openFds(), fds);
  EXPECT_EQ(screen.windowsUnderRoot(), windows);
  // What the libraries below keep per connection stays (glvnd's map of
  // frame buffer configurations, Xlib's locale data: about 2 KiB of heap per
  // editor; the software GL driver's code pages, about 35 KiB resident); a
  // NanoVG context or font set left behind would be hundreds of KiB each.
  const long heapGrown = heapKb() - heap, grown = residentKb() - kb;
  std::printf("after 100 more editors: heap %+ld KiB, resident %+ld KiB\n", heapGrown, grown);
  EXPECT_LT(heapGrown, 512) << "KiB";
  EXPECT_LT(grown, 8192) << "KiB";
}

// The host destroys its window under the open editor: the editor's requests
// fail without reaching the host's error handler or ending the process, the
// instance keeps processing, and the next attach in a new window works.
TEST(EditorWindow, AParentThatDisappearsLeavesTheHostRunning) {
  REQUIRE_XVFB();
  XSetErrorHandler(hostHandler);
  gHostErrors = 0;
  Live live;
  ASSERT_TRUE(live.host);
  ASSERT_TRUE(live.waitShown());
  Screen& s = live.screen;
  XDestroyWindow(s.d, live.hostWindow());
  XSync(s.d, False);
  live.frames(5);
  EXPECT_EQ(live.driver.process(512), vst3::kResultOk);
  EXPECT_EQ(gHostErrors, 0) << "the editor's failing requests reached the host's handler";
  Display* hostConnection = static_cast<Display*>(live.host->window().display());
  gHostErrorDisplays.clear();
  live.host.reset();  // removed: the editor closes; the host's own window goes (again)
  EXPECT_EQ(editorOf(*live.driver.plug), nullptr);
  // Only the host's own request (destroying its window a second time) reached
  // the host's handler.
  for (Display* d : gHostErrorDisplays) EXPECT_EQ(d, hostConnection);
  std::string error;
  auto again = vst3host::EditorHost::open(live.driver.subject->controller(), {}, error);
  ASSERT_TRUE(again) << error;
  for (int i = 0; i < 400 && !(editorOf(*live.driver.plug)->drawingContext() && !editorOf(*live.driver.plug)->input().hitMap.hits.empty()); ++i) {
    gClock += 1;
    again->loop().pump(true);
    again->runOnce(5);
  }
  EXPECT_TRUE(editorOf(*live.driver.plug)->isRunning());
  EXPECT_FALSE(editorOf(*live.driver.plug)->input().hitMap.hits.empty());
  again.reset();
  EXPECT_EQ(XSetErrorHandler(nullptr), hostHandler);
}

// A server without GLX: no GL context can be made. The editor stays empty
// (no world, nothing drawn), the host keeps running and the instance keeps
// processing; the view can be removed and attached again.
TEST(EditorWindow, NoGLContextLeavesAnEmptyEditor) {
  if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  xtest::Xvfb xvfb({"-extension", "GLX"});
  ASSERT_TRUE(xvfb.ok());
  XSetErrorHandler(hostHandler);
  gHostErrors = 0;
  plugtest::Instance driver(512, false);
  for (int round = 0; round < 2; ++round) {
    std::string error;
    auto host = vst3host::EditorHost::open(driver.subject->controller(), {}, error);
    ASSERT_TRUE(host) << error;
    LevelsInLineUI* ui = editorOf(*driver.plug);
    ASSERT_NE(ui, nullptr);
    EXPECT_FALSE(ui->isRunning());
    EXPECT_FALSE(ui->hasWindow());
    for (int i = 0; i < 5; ++i) {
      host->loop().pump(true);
      host->runOnce(0);
    }
    EXPECT_EQ(driver.process(512), vst3::kResultOk);
  }
  EXPECT_EQ(editorOf(*driver.plug), nullptr);
  EXPECT_EQ(gHostErrors, 0);
  EXPECT_EQ(XSetErrorHandler(nullptr), hostHandler);
}

// No X server at all, then one: the first attach leaves an idle editor, the
// next (once a server is there) draws.
TEST(EditorWindow, NoXServerThenAServer) {
  if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  plugtest::Instance driver(512, false);
  vst3::Ptr<vst3::IPlugView> view =
      vst3::Ptr<vst3::IPlugView>::adopt(driver.subject->controller()->createView("editor"));
  auto loop = vst3host::RunLoop::make();
  auto frame = vst3host::PlugFrame::make(loop);
  view->setFrame(frame.get());
  ::setenv("DISPLAY", ":lil-no-server", 1);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(0x200001), "X11EmbedWindowID"), vst3::kResultOk);
  ASSERT_NE(editorOf(*driver.plug), nullptr);
  EXPECT_FALSE(editorOf(*driver.plug)->isRunning());
  loop->pump(true);
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  view->setFrame(nullptr);
  view.reset();

  xtest::Xvfb xvfb;
  ASSERT_TRUE(xvfb.ok());
  std::string error;
  auto host = vst3host::EditorHost::open(driver.subject->controller(), {}, error);
  ASSERT_TRUE(host) << error;
  EXPECT_TRUE(editorOf(*driver.plug)->isRunning());
}

}  // namespace
