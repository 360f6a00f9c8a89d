// The host learns of a changed instance state from whichever thread drives
// the idle step: the host's run loop when it offers one, otherwise the
// framework's own idle thread (hosts such as Ardour offer no run loop while no
// editor is open, and a host never told does not offer to save). The call is
// never made while the instance holds a lock: a host may forward it to its UI
// thread and wait, while that thread waits for the instance.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "iplug/detail/binding.h"
#include "iplug/detail/idle_driver.h"
#include "plugin_fixture.h"
#include "vst3host/host_context.h"
#include "marshalling_host.h"

namespace {

using iplug::detail::Binding;
using iplug::detail::IdleDriver;
using vst3host::HandlerEvent;

// An instance registered with the idle driver as the factory registers it,
// with a recording component handler.
struct DrivenInstance {
  explicit DrivenInstance(vst3::Linux::IRunLoop* loop, vst3host::RecordingHandler* h = nullptr)
      : handler(h ? h : &own) {
    plug = plugtest::makeInstance();
    Binding::of(*plug).controller.setComponentHandler(handler);
    IdleDriver::instance().add(plug, loop);
  }
  ~DrivenInstance() {
    IdleDriver::instance().remove(plug);
    // The handler is the test's own object, not counted as a host's would
    // be: it must outlive an idle step still telling it of a change.
    IdleDriver::instance().waitForHostCalls();
    Binding::of(*plug).controller.setComponentHandler(nullptr);
    delete plug;
  }
  int dirty() const { return handler->count(HandlerEvent::SetDirty); }
  // Bounded wait for the idle thread; generous, since the machine may be busy.
  bool waitForDirty(int count) {
    return handler->waitFor(
        [&](const std::vector<HandlerEvent>& ev) {
          int n = 0;
          for (const auto& e : ev) n += e.kind == HandlerEvent::SetDirty;
          return n >= count;
        },
        std::chrono::seconds(10));
  }
  std::thread::id lastDirtyThread() const {
    std::thread::id t;
    for (const auto& e : handler->events())
      if (e.kind == HandlerEvent::SetDirty) t = e.thread;
    return t;
  }
  vst3host::RecordingHandler own;
  vst3host::RecordingHandler* handler;
  LevelsInLine* plug = nullptr;
};

TEST(PluginHostDirty, FrameworkIdleThreadTellsTheHostOncePerChange) {
  DrivenInstance inst(nullptr);
  ASSERT_FALSE(IdleDriver::instance().onRunLoop(inst.plug));
  inst.plug->setMode(vuvir::Mode::Percussive);
  ASSERT_TRUE(inst.waitForDirty(1));
  EXPECT_NE(inst.lastDirtyThread(), std::this_thread::get_id());
  // Each change is reported once: later idle steps with nothing new stay quiet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(inst.dirty(), 1);
  inst.plug->setUserName("Bass");
  ASSERT_TRUE(inst.waitForDirty(2));
}

TEST(PluginHostDirty, HostRunLoopTellsTheHostOnItsOwnThread) {
  auto loop = vst3host::HostContext::make(true);
  DrivenInstance inst(loop.get());
  ASSERT_TRUE(IdleDriver::instance().onRunLoop(inst.plug));
  ASSERT_EQ(loop->timerCount(), 1);
  EXPECT_EQ(loop->firstTimerInterval(), 20u);
  inst.plug->setLocked(true);
  loop->pump(true);
  EXPECT_EQ(inst.dirty(), 1);
  EXPECT_EQ(inst.lastDirtyThread(), std::this_thread::get_id());
  loop->pump(true);
  EXPECT_EQ(inst.dirty(), 1);
}

TEST(PluginHostDirty, HandlerWithoutSetDirtyIsNotRetried) {
  auto loop = vst3host::HostContext::make(true);
  vst3host::RecordingHandler noDirty;
  noDirty.offerHandler2(false);
  DrivenInstance inst(loop.get(), &noDirty);
  inst.plug->revert();  // no revert point: nothing changes
  inst.plug->setMode(vuvir::Mode::Sustained);
  loop->pump(true);
  EXPECT_EQ(inst.dirty(), 0);
  // The change was taken: a handler offering setDirty later hears nothing of it.
  vst3host::RecordingHandler later;
  Binding::of(*inst.plug).controller.setComponentHandler(&later);
  loop->pump(true);
  EXPECT_EQ(later.count(HandlerEvent::SetDirty), 0);
  Binding::of(*inst.plug).controller.setComponentHandler(inst.handler);
}

struct MarshallingHandler : vst3host::RecordingHandler {
  testhost::MarshallingHost* host = nullptr;
  std::atomic<int> timeouts{0};
  vst3::tresult setDirty(vst3::TBool s) override {
    if (!host->forward([this, s] { RecordingHandler::setDirty(s); })) ++timeouts;
    return vst3::kResultOk;
  }
};

TEST(PluginHostDirty, SetDirtyNeverWaitsOnTheHostWhileTheInstanceIsLocked) {
  MarshallingHandler handler;
  DrivenInstance inst(nullptr, &handler);  // the framework's idle thread drives it
  vst3::IComponent* component = &Binding::of(*inst.plug).component;
  testhost::MarshallingHost host([component] {
    vst3host::MemoryStream s;
    component->getState(&s);
  });
  handler.host = &host;
  for (int change = 1; change <= 3; ++change) {
    inst.plug->setMode(change % 2 ? vuvir::Mode::Percussive : vuvir::Mode::Sustained);
    ASSERT_TRUE(inst.waitForDirty(change));
  }
  EXPECT_EQ(handler.timeouts.load(), 0);
}

}  // namespace

namespace {

// The host's UI thread releases the instance (removal waits for its idle
// ticks) while the framework's idle thread tells the host of a change, and
// the host forwards that call to the same UI thread. The tick must no longer
// count as running while it waits on the host.
struct ReleasingHandler : vst3host::RecordingHandler {
  testhost::MarshallingHost* host = nullptr;
  std::atomic<bool> releaseNow{false};
  std::atomic<int> timeouts{0};
  vst3::tresult setDirty(vst3::TBool s) override {
    releaseNow = true;  // the host's UI thread starts releasing the instance now
    if (!host->forward([this, s] { RecordingHandler::setDirty(s); })) ++timeouts;
    return vst3::kResultOk;
  }
};

TEST(PluginHostDirty, ReleasingAnInstanceNeverWaitsForItsNoticeToTheHost) {
  ReleasingHandler handler;
  auto inst = std::make_unique<DrivenInstance>(nullptr, &handler);
  LevelsInLine* plug = inst->plug;
  std::atomic<bool> released{false};
  testhost::MarshallingHost host([&] {
    if (handler.releaseNow && !released) {
      IdleDriver::instance().remove(plug);  // what the instance's destructor does first
      released = true;
    }
  });
  handler.host = &host;
  plug->setMode(vuvir::Mode::Percussive);
  ASSERT_TRUE(inst->waitForDirty(1));
  EXPECT_TRUE(released.load());
  EXPECT_EQ(handler.timeouts.load(), 0);
}

}  // namespace
