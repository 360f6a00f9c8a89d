// The host learns of a changed instance state from whichever thread drives
// the idle step: the host's run loop when it offers one, otherwise the
// framework's own idle thread (hosts such as Ardour offer no run loop while no
// editor is open, and a host never told does not offer to save). The call is
// never made while the instance holds a lock: a host may forward it to its UI
// thread and wait, while that thread waits for the instance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "harness_idle.h"
#include "plugin_fixture.h"
#include "vst3host/host_context.h"
#include "vst3host/memory_stream.h"
#include "marshalling_host.h"

namespace {

using harness::HandPace;
using harness::idleRounds;
using iplug::detail::IdleDriver;
using vst3host::HandlerEvent;

// An instance registered with the idle driver as the factory registers what
// it makes, with a recording component handler (the instance's own, or
// `custom`, which must outlive it).
struct DrivenInstance {
  explicit DrivenInstance(vst3::Linux::IRunLoop* loop, vst3host::RecordingHandler* custom = nullptr)
      : handler(custom ? custom : &inst.handler()), plug(inst.plug) {
    if (custom) inst.subject->setComponentHandler(custom);
    IdleDriver::instance().add(plug, loop);
  }
  ~DrivenInstance() { IdleDriver::instance().remove(plug); }
  int dirty() const { return handler->count(HandlerEvent::SetDirty); }
  std::thread::id lastDirtyThread() const {
    std::thread::id t;
    for (const auto& e : handler->events())
      if (e.kind == HandlerEvent::SetDirty) t = e.thread;
    return t;
  }
  plugtest::Instance inst;
  vst3host::RecordingHandler* handler;
  LevelsInLine* plug;
};

TEST(PluginHostDirty, FrameworkIdleThreadTellsTheHostOncePerChange) {
  HandPace pace;
  DrivenInstance inst(nullptr);
  inst.plug->setMode(vuvir::Mode::Percussive);
  ASSERT_TRUE(idleRounds(1));
  EXPECT_EQ(inst.dirty(), 1);
  EXPECT_NE(inst.lastDirtyThread(), std::this_thread::get_id());
  // Each change is reported once: later idle steps with nothing new stay quiet.
  ASSERT_TRUE(idleRounds(10));
  EXPECT_EQ(inst.dirty(), 1);
  inst.plug->setUserName("Bass");
  ASSERT_TRUE(idleRounds(1));
  EXPECT_EQ(inst.dirty(), 2);
}

TEST(PluginHostDirty, HostRunLoopTellsTheHostOnItsOwnThread) {
  auto loop = vst3host::HostContext::make(true);
  DrivenInstance inst(loop.get());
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
  inst.inst.subject->setComponentHandler(&later);
  loop->pump(true);
  EXPECT_EQ(later.count(HandlerEvent::SetDirty), 0);
  inst.inst.subject->setComponentHandler(inst.handler);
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
  HandPace pace;
  MarshallingHandler handler;
  DrivenInstance inst(nullptr, &handler);  // the framework's idle thread drives it
  vst3::IComponent* component = inst.inst.subject->component();
  testhost::MarshallingHost host([component] {
    vst3host::MemoryStream s;
    component->getState(&s);
  });
  handler.host = &host;
  for (int change = 1; change <= 3; ++change) {
    inst.plug->setMode(change % 2 ? vuvir::Mode::Percussive : vuvir::Mode::Sustained);
    ASSERT_TRUE(idleRounds(1));
    EXPECT_EQ(inst.dirty(), change);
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
  HandPace pace;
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
  ASSERT_TRUE(idleRounds(1));
  EXPECT_EQ(inst->dirty(), 1);
  EXPECT_TRUE(released.load());
  EXPECT_EQ(handler.timeouts.load(), 0);
}

}  // namespace
