// The editor view a host gets from the framework: which views exist, that an
// editor opens only on a host run loop (which then drives it and the idle
// step) and leaves nothing registered when removed, the sizes it reports and
// accepts, and that its resize requests reach a host that marshals its calls
// onto its UI thread while a lock of ours would be held.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "iplug_test_instance.h"
#include "marshalling_host.h"
#include "vst3host/host_context.h"
#include "vst3host/memory_stream.h"
#include "vst3host/plug_frame.h"
#include "vst3host/run_loop.h"

using namespace vst3;
using testplug::HandPace;
using testplug::threadIdleSteps;
using testplug::Instance;

namespace {


void* const kParent = reinterpret_cast<void*>(0x3a00007);

Ptr<IPlugView> editorOf(Instance& in) { return Ptr<IPlugView>::adopt(in.ctrl()->createView("editor")); }

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~Pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  void poke() { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
  void drain() {
    char c;
    EXPECT_EQ(::read(fd[0], &c, 1), 1);
  }
};

TEST(IplugView, OnlyTheEditorViewForX11Exists) {
  Instance in;
  EXPECT_EQ(in.ctrl()->createView("other"), nullptr);
  EXPECT_EQ(in.ctrl()->createView(nullptr), nullptr);
  auto view = editorOf(in);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_TRUE(queryInterface<IPlugViewContentScaleSupport>(view.get()));
  auto loop = vst3host::RunLoop::make();
  auto frame = vst3host::PlugFrame::make(loop);
  view->setFrame(frame.get());
  EXPECT_NE(view->attached(kParent, "HWND"), kResultOk);
  EXPECT_NE(view->attached(nullptr, "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(in.plug->opens.load(), 0);
}

// Without a run loop there is nothing to draw on: no editor. With the
// frame's loop the editor opens in the host's window, is ticked on the loop's
// thread under the UI lock, gets its descriptor events, and the idle step
// moves onto that loop; removing the view undoes all of it, and it can be
// attached again.
TEST(IplugView, TheEditorLivesOnTheHostsRunLoopWhileAttached) {
  HandPace pace;
  Instance in;
  auto view = editorOf(in);
  auto bare = vst3host::PlugFrame::make(Ptr<vst3host::RunLoop>());
  view->setFrame(bare.get());
  EXPECT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultFalse);
  EXPECT_EQ(in.plug->opens.load(), 0);
  EXPECT_EQ(threadIdleSteps(in, 1), 1) << "the framework's thread drives it";

  Pipe pipe;
  in.plug->editorFd = pipe.fd[0];
  auto loop = vst3host::RunLoop::make();
  auto frame = vst3host::PlugFrame::make(loop);
  view->setFrame(frame.get());
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultOk) << round;
    EXPECT_EQ(in.plug->openedIn.load(), kParent);
    EXPECT_EQ(threadIdleSteps(in, 2), 0) << "the framework's thread leaves it alone";
    // The idle step's timer and the editor's.
    auto intervals = loop->timerIntervals();
    ASSERT_EQ(intervals.size(), 2u);
    EXPECT_EQ(intervals[1], static_cast<uint64>(iplug::kEditorTimerMs));
    ASSERT_EQ(loop->watchedFds(), std::vector<int>{pipe.fd[0]});

    const int ticks = in.plug->editorTicks, idles = in.plug->idleCalls;
    loop->pump(true);
    EXPECT_EQ(in.plug->editorTicks.load(), ticks + 1);
    EXPECT_EQ(in.plug->idleCalls.load(), idles + 1);
    EXPECT_EQ(in.plug->editorThread.load(), std::this_thread::get_id());
    EXPECT_EQ(in.plug->fdReadies.load(), round);
    pipe.poke();
    loop->pump();
    pipe.drain();
    EXPECT_EQ(in.plug->fdReadies.load(), round + 1);

    // A second view of the same instance cannot open a second editor.
    auto other = editorOf(in);
    other->setFrame(frame.get());
    EXPECT_EQ(other->attached(kParent, "X11EmbedWindowID"), kResultFalse);
    other.reset();

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(in.plug->closes.load(), round + 1);
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(loop->handlerCount(), 0);
    EXPECT_EQ(threadIdleSteps(in, 1), 1) << "back on the framework's thread";
    EXPECT_EQ(view->removed(), kResultFalse);
  }
  EXPECT_EQ(in.plug->opens.load(), 2);
  EXPECT_EQ(in.plug->unlockedEditorCalls.load(), 0);
}

// Keys a host passes to the view reach the open editor under the UI lock,
// with their character, key code and modifiers; the host hears "handled"
// only for the keys the editor used, and nothing reaches a closed editor.
TEST(IplugView, KeysFromTheHostReachTheOpenEditorOnly) {
  Instance in;
  auto view = editorOf(in);
  auto loop = vst3host::RunLoop::make();
  auto frame = vst3host::PlugFrame::make(loop);
  view->setFrame(frame.get());
  EXPECT_EQ(view->onKeyDown(u'x', 0, 0), kResultFalse);  // not attached
  ASSERT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultOk);
  EXPECT_EQ(view->onKeyDown(u'x', 0, 1), kResultTrue);
  EXPECT_EQ(in.plug->lastKey.load(), u'x');
  EXPECT_EQ(in.plug->lastModifiers.load(), 1);
  EXPECT_EQ(view->onKeyUp(u'x', 0, 1), kResultTrue);
  EXPECT_EQ(view->onKeyDown(0, 44, 4), kResultFalse);  // F5 with Control: not the editor's
  EXPECT_EQ(in.plug->lastKeyCode.load(), 44);
  EXPECT_EQ(in.plug->lastModifiers.load(), 4);
  EXPECT_EQ(view->onKeyUp(0, 44, 4), kResultFalse);
  EXPECT_EQ(in.plug->keyDowns.load(), 2);
  EXPECT_EQ(in.plug->keyUps.load(), 2);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(view->onKeyDown(u'x', 0, 0), kResultFalse);
  EXPECT_EQ(view->onKeyUp(u'x', 0, 0), kResultFalse);
  EXPECT_EQ(in.plug->keyDowns.load(), 2);
  EXPECT_EQ(in.plug->unlockedEditorCalls.load(), 0);
}

// The host context's run loop serves when the frame offers none; an editor
// that does not open leaves nothing behind, and a view released while
// attached (a host that never called removed) closes its editor.
TEST(IplugView, ContextLoopRefusedOpenAndForgottenRemoval) {
  HandPace pace;
  auto context = vst3host::HostContext::make(true);
  Instance in(context.get());
  auto frame = vst3host::PlugFrame::make(Ptr<vst3host::RunLoop>());
  {
    auto view = editorOf(in);
    view->setFrame(frame.get());
    in.plug->refuseOpen = true;
    EXPECT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(context->timerCount(), 1);  // the idle step's only
    in.plug->refuseOpen = false;
    ASSERT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(context->timerCount(), 2);
  }
  EXPECT_EQ(in.plug->closes.load(), 1);
  EXPECT_EQ(context->timerCount(), 1);  // back on the context's loop
  EXPECT_EQ(threadIdleSteps(in, 1), 0);
}

// Sizes in pixels: points times the host's content scale factor.
TEST(IplugView, SizesArePixelsAtTheHostsScale) {
  Instance in;
  auto view = editorOf(in);
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.getWidth(), 720);
  EXPECT_EQ(r.getHeight(), 440);
  EXPECT_EQ(view->canResize(), kResultFalse);  // the test plug-in's configuration
  auto scale = queryInterface<IPlugViewContentScaleSupport>(view.get());
  EXPECT_EQ(scale->setContentScaleFactor(0.0f), kInvalidArgument);
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.getWidth(), 1440);
  EXPECT_EQ(r.getHeight(), 880);
  // 100 x 100 pixels are 50 x 50 points: the constraint makes 400 x 244.
  ViewRect c{10, 20, 110, 120};
  ASSERT_EQ(view->checkSizeConstraint(&c), kResultTrue);
  EXPECT_EQ(c.left, 10);
  EXPECT_EQ(c.getWidth(), 800);
  EXPECT_EQ(c.getHeight(), 488);
  ViewRect host{0, 0, 1000, 600};
  ASSERT_EQ(view->onSize(&host), kResultOk);
  EXPECT_EQ(in.plug->GetEditorWidth(), 500);
  EXPECT_EQ(in.plug->GetEditorHeight(), 300);
}

// The editor asks for a new size from its tick (under the UI lock). The
// frame's resizeView is served on the host's UI thread, which meanwhile saves
// the state (the UI lock): the request must reach it after the lock is
// released, once per change, in pixels, answered with onSize.
struct MarshallingFrame : IPlugFrame {
  testhost::MarshallingHost* host = nullptr;
  Ptr<vst3host::PlugFrame> inner;
  std::atomic<int> timeouts{0};
  tresult queryInterface(const TUID iid, void** obj) override { return inner->queryInterface(iid, obj); }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult resizeView(IPlugView* view, ViewRect* r) override {
    tresult res = kResultFalse;
    if (!host->forward([&] { res = inner->resizeView(view, r); })) ++timeouts;
    return res;
  }
};

TEST(IplugView, ResizeRequestsReachAHostThatMarshalsItsCalls) {
  Instance in;
  IComponent* comp = in.comp();
  testhost::MarshallingHost host([comp] {
    vst3host::MemoryStream s;
    comp->getState(&s);
  });
  auto loop = vst3host::RunLoop::make();
  MarshallingFrame frame;
  frame.host = &host;
  frame.inner = vst3host::PlugFrame::make(loop);
  auto view = editorOf(in);
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultOk);
  auto scale = queryInterface<IPlugViewContentScaleSupport>(view.get());
  ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);  // attached: asks for 1080 x 660

  for (int w : {1000, 1000, 800}) {
    in.plug->resizeOnTick = w;
    loop->pump(true);
  }
  // A request outside any lock (none held by this thread) goes out at once.
  in.plug->EditorResizeFromUI(720, 440);
  const auto req = frame.inner->requests();
  ASSERT_EQ(req.size(), 4u);
  EXPECT_EQ(req[0].width, 1080);
  EXPECT_EQ(req[1].width, 1500);
  EXPECT_EQ(req[1].height, 917);  // 611 points
  EXPECT_EQ(req[2].width, 1200);
  EXPECT_EQ(req[3].height, 660);
  EXPECT_EQ(frame.timeouts.load(), 0);
  ViewRect r{};
  view->getSize(&r);
  EXPECT_EQ(r.getWidth(), 1080);

  // The host sets another scale from inside a call the plug-in makes while
  // holding its lock: the request for the new pixel size goes out once the
  // lock is released, like every other host call.
  {
    auto lock = in.plug->LockUI();
    ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(frame.inner->requests().size(), 4u);
  }
  ASSERT_EQ(frame.inner->requests().size(), 5u);
  EXPECT_EQ(frame.inner->requests()[4].width, 1440);
  EXPECT_EQ(frame.timeouts.load(), 0);

  EXPECT_EQ(view->removed(), kResultOk);
  in.plug->EditorResizeFromUI(1000, 611);  // no view: nobody to ask
  EXPECT_EQ(frame.inner->requests().size(), 5u);
}

// A run loop whose (un)registrations are served on the host's UI thread,
// which meanwhile saves the state (the UI lock): the view registers and
// unregisters its timer and descriptor handler with no lock of ours held.
class MarshallingRunLoop : public Linux::IRunLoop {
 public:
  MarshallingRunLoop(testhost::MarshallingHost& host, vst3host::RunLoop& inner) : host_(host), inner_(inner) {}
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, Linux::IRunLoop::iid)) {
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override {
    return through([&] { return inner_.registerEventHandler(h, fd); });
  }
  tresult unregisterEventHandler(Linux::IEventHandler* h) override {
    return through([&] { return inner_.unregisterEventHandler(h); });
  }
  tresult registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override {
    return through([&] { return inner_.registerTimer(h, ms); });
  }
  tresult unregisterTimer(Linux::ITimerHandler* h) override {
    return through([&] { return inner_.unregisterTimer(h); });
  }
  std::atomic<int> timeouts{0};

 private:
  template <class F>
  tresult through(F f) {
    tresult r = kResultFalse;
    if (!host_.forward([&] { r = f(); })) ++timeouts;
    return r;
  }
  testhost::MarshallingHost& host_;
  vst3host::RunLoop& inner_;
};

struct FrameWithLoop : IPlugFrame {
  Linux::IRunLoop* loop = nullptr;
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (sameUid(iid, Linux::IRunLoop::iid)) return loop->queryInterface(iid, obj);
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPlugFrame::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

TEST(IplugView, RunLoopRegistrationsAreMadeWithNoLockHeld) {
  Instance in;
  IComponent* comp = in.comp();
  testhost::MarshallingHost host([comp] {
    vst3host::MemoryStream s;
    comp->getState(&s);
  });
  Pipe pipe;
  in.plug->editorFd = pipe.fd[0];
  auto inner = vst3host::RunLoop::make();
  MarshallingRunLoop loop(host, *inner.get());
  FrameWithLoop frame;
  frame.loop = &loop;
  auto view = editorOf(in);
  view->setFrame(&frame);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(view->attached(kParent, "X11EmbedWindowID"), kResultOk) << k;
    EXPECT_EQ(inner->handlerCount(), 1);
    EXPECT_EQ(inner->timerCount(), 2);  // the editor's and the idle step's
    ASSERT_EQ(view->removed(), kResultOk) << k;
    EXPECT_EQ(inner->timerCount(), 0);
  }
  EXPECT_EQ(loop.timeouts.load(), 0);
  view->setFrame(nullptr);
}

}  // namespace
