// The host learns of a changed instance state from whichever thread drives
// the idle step: the host's run loop when it offers one, otherwise the
// framework's own idle thread (hosts such as Ardour offer no run loop while no
// editor is open, and a host never told does not offer to save).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "iplug/detail/idle_driver.h"
#include "iplug_fakes.h"
#include "plugin/LevelsInLine.h"

namespace {

using iplug::detail::Binding;
using iplug::detail::IdleDriver;

// Remembers the thread of the last setDirty(true).
struct ThreadHandler : fakes::Handler {
  std::atomic<std::thread::id> dirtyThread{};
  vst3::tresult setDirty(vst3::TBool s) override {
    if (s) dirtyThread.store(std::this_thread::get_id());
    return fakes::Handler::setDirty(s);
  }
};

// An instance registered with the idle driver as the factory registers it,
// with a recording component handler.
struct DrivenInstance {
  explicit DrivenInstance(vst3::Linux::IRunLoop* loop, bool offerHandler2 = true) {
    handler.offerHandler2 = offerHandler2;
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    Binding::of(*plug).controller.setComponentHandler(&handler);
    IdleDriver::instance().add(plug, loop);
  }
  ~DrivenInstance() {
    IdleDriver::instance().remove(plug);
    Binding::of(*plug).controller.setComponentHandler(nullptr);
    delete plug;
  }
  // Bounded wait for the idle thread; generous, since the machine may be busy.
  bool waitForDirty(int count) {
    for (int i = 0; i < 1000 && handler.dirty.load() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return handler.dirty.load() >= count;
  }
  ThreadHandler handler;
  LevelsInLine* plug = nullptr;
};

TEST(PluginHostDirty, FrameworkIdleThreadTellsTheHostOncePerChange) {
  DrivenInstance inst(nullptr);
  ASSERT_FALSE(IdleDriver::instance().onRunLoop(inst.plug));
  inst.plug->setMode(vuvir::Mode::Percussive);
  ASSERT_TRUE(inst.waitForDirty(1));
  EXPECT_NE(inst.handler.dirtyThread.load(), std::this_thread::get_id());
  // Each change is reported once: later idle steps with nothing new stay quiet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(inst.handler.dirty.load(), 1);
  EXPECT_FALSE(inst.plug->hostDirty.load());
  inst.plug->setUserName("Bass");
  ASSERT_TRUE(inst.waitForDirty(2));
}

TEST(PluginHostDirty, HostRunLoopTellsTheHostOnItsOwnThread) {
  fakes::RunLoop loop;
  DrivenInstance inst(&loop);
  ASSERT_TRUE(IdleDriver::instance().onRunLoop(inst.plug));
  ASSERT_EQ(loop.timers.size(), 1u);
  EXPECT_EQ(loop.intervals[0], 20u);
  inst.plug->setLocked(true);
  loop.fire();
  EXPECT_EQ(inst.handler.dirty.load(), 1);
  EXPECT_EQ(inst.handler.dirtyThread.load(), std::this_thread::get_id());
  loop.fire();
  EXPECT_EQ(inst.handler.dirty.load(), 1);
}

TEST(PluginHostDirty, HandlerWithoutSetDirtyIsNotRetried) {
  fakes::RunLoop loop;
  DrivenInstance inst(&loop, /*offerHandler2=*/false);
  inst.plug->revert();  // no revert point: nothing changes
  inst.plug->setMode(vuvir::Mode::Sustained);
  loop.fire();
  EXPECT_EQ(inst.handler.dirty.load(), 0);
  EXPECT_FALSE(inst.plug->hostDirty.load());
}

// An editor-side flush waits for a handler change the host is making under
// the UI lock, and then tells the handler now in place, never the old one.
TEST(PluginHostDirty, EditorFlushWaitsForAHandlerChange) {
  fakes::RunLoop loop;  // never fired: no idle step flushes in between
  DrivenInstance inst(&loop);
  ThreadHandler next;
  inst.plug->setMode(vuvir::Mode::Percussive);
  std::atomic<bool> done{false};
  std::thread editor;
  {
    auto ui = inst.plug->LockUI();
    editor = std::thread([&] {
      inst.plug->tellHostStateChanged();
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    Binding::of(*inst.plug).controller.setComponentHandler(&next);
  }
  editor.join();
  EXPECT_EQ(inst.handler.dirty.load(), 0);
  EXPECT_EQ(next.dirty.load(), 1);
  Binding::of(*inst.plug).controller.setComponentHandler(&inst.handler);
}

}  // namespace
