// The framework's rule for calls into the host: never while a lock of ours is
// held. Hosts here make their calls on their UI thread and wait for it there
// (testhost::MarshallingHost), while that thread calls into the plug-in; a
// call made under our lock would never be served. Also the idle driver under
// load: run loops attached and detached while instances tick and are released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "iplug/detail/idle_driver.h"
#include "iplug_test_instance.h"
#include "marshalling_host.h"
#include "vst3host/component_handler.h"
#include "vst3host/host_context.h"
#include "vst3host/memory_stream.h"

using namespace vst3;
using testplug::eventually;
using testplug::HandPace;
using testplug::Instance;
using vst3host::HandlerEvent;

namespace {

iplug::detail::IdleDriver& driver() { return iplug::detail::IdleDriver::instance(); }

// Edits made while the UI lock is held (the editor's input handling) reach
// the host when the outermost hold ends, in order, on the thread that made
// them; edits from a thread without the lock go out at once.
TEST(IplugHostCalls, EditsUnderTheUILockGoOutWhenItIsReleased) {
  Instance in;
  vst3host::RecordingHandler h;
  ASSERT_EQ(in.ctrl()->setComponentHandler(&h), kResultOk);
  {
    auto outer = in.plug->LockUI();
    {
      auto inner = in.plug->LockUI();
      in.plug->BeginInformHostOfParamChange(0);
      in.plug->SendParameterValueFromUI(0, 0.75);
    }
    in.plug->EndInformHostOfParamChange(0);
    EXPECT_TRUE(h.events().empty()) << "a host call was made under the UI lock";

    std::thread other([&] { in.plug->InformHostOfStateChange(); });
    other.join();
    ASSERT_EQ(h.count(HandlerEvent::SetDirty), 1) << "another thread's call waited for our lock";
  }
  const auto ev = h.events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].kind, HandlerEvent::BeginEdit);
  EXPECT_EQ(ev[2].kind, HandlerEvent::PerformEdit);
  EXPECT_EQ(ev[2].value, 0.75);
  EXPECT_EQ(ev[3].kind, HandlerEvent::EndEdit);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(ev[i].thread, std::this_thread::get_id());
  EXPECT_EQ(in.plug->GetParam(0)->Value(), 12.0);  // the value itself changes at once
  in.ctrl()->setComponentHandler(nullptr);
}

// A handler whose calls wait for the host's UI thread, which meanwhile saves
// the state (the UI lock): edits and setDirty made inside a locked section
// are served.
struct MarshallingHandler : vst3host::RecordingHandler {
  testhost::MarshallingHost* host = nullptr;
  std::atomic<int> timeouts{0};
  void through(std::function<void()> f) {
    if (!host->forward(std::move(f))) ++timeouts;
  }
  tresult beginEdit(ParamID id) override {
    through([this, id] { RecordingHandler::beginEdit(id); });
    return kResultOk;
  }
  tresult performEdit(ParamID id, ParamValue v) override {
    through([this, id, v] { RecordingHandler::performEdit(id, v); });
    return kResultOk;
  }
  tresult endEdit(ParamID id) override {
    through([this, id] { RecordingHandler::endEdit(id); });
    return kResultOk;
  }
  tresult setDirty(TBool s) override {
    through([this, s] { RecordingHandler::setDirty(s); });
    return kResultOk;
  }
};

TEST(IplugHostCalls, AHostThatMarshalsItsCallsIsServed) {
  Instance in;
  IComponent* comp = in.comp();
  testhost::MarshallingHost host([comp] {
    vst3host::MemoryStream s;
    comp->getState(&s);
  });
  MarshallingHandler h;
  h.host = &host;
  in.ctrl()->setComponentHandler(&h);
  for (int k = 0; k < 5; ++k) {
    auto ui = in.plug->LockUI();
    in.plug->BeginInformHostOfParamChange(1);
    in.plug->SendParameterValueFromUI(1, 0.1 * k);
    in.plug->EndInformHostOfParamChange(1);
    in.plug->InformHostOfStateChange();
  }
  EXPECT_EQ(h.timeouts.load(), 0);
  EXPECT_EQ(h.events().size(), 20u);
  in.ctrl()->setComponentHandler(nullptr);
}

// State streams: the host's stream is read and written with no lock held,
// while the host's UI thread takes the UI lock (its editor drawing, say).
struct MarshallingStream : vst3host::MemoryStream {
  using vst3host::MemoryStream::MemoryStream;
  testhost::MarshallingHost* host = nullptr;
  std::atomic<int> timeouts{0};
  tresult read(void* buffer, int32 n, int32* got) override {
    tresult r = kResultFalse;
    if (!host->forward([&] { r = MemoryStream::read(buffer, n, got); })) ++timeouts;
    return r;
  }
  tresult write(void* buffer, int32 n, int32* wrote) override {
    tresult r = kResultFalse;
    if (!host->forward([&] { r = MemoryStream::write(buffer, n, wrote); })) ++timeouts;
    return r;
  }
};

TEST(IplugHostCalls, StateStreamsAreUsedOutsideTheUILock) {
  Instance in;
  in.plug->extra = 5;
  testplug::TestPlug* plug = in.plug;
  testhost::MarshallingHost host([plug] { auto ui = plug->LockUI(); });
  MarshallingStream saved;
  saved.host = &host;
  ASSERT_EQ(in.comp()->getState(&saved), kResultOk);
  MarshallingStream back(saved.bytes());
  back.host = &host;
  in.plug->extra = 0;
  ASSERT_EQ(in.comp()->setState(&back), kResultOk);
  EXPECT_EQ(in.plug->extra.load(), 5);
  EXPECT_EQ(saved.timeouts.load() + back.timeouts.load(), 0);
}

// A run loop whose (un)registration is made on the host's UI thread, which
// meanwhile runs the loop's timers: one of them is this instance's idle tick,
// which needs the idle driver's own mutex.
class MarshallingLoop : public Linux::IRunLoop {
 public:
  MarshallingLoop(testhost::MarshallingHost& host, vst3host::HostContext& inner) : host_(host), inner_(inner) {}
  tresult queryInterface(const TUID iid, void** obj) override { return inner_.queryInterface(iid, obj); }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  tresult registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override {
    return inner_.registerEventHandler(h, fd);
  }
  tresult unregisterEventHandler(Linux::IEventHandler* h) override { return inner_.unregisterEventHandler(h); }
  tresult registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval ms) override {
    tresult r = kResultFalse;
    if (!host_.forward([&] { r = inner_.registerTimer(h, ms); })) ++timeouts;
    return r;
  }
  tresult unregisterTimer(Linux::ITimerHandler* h) override {
    tresult r = kResultFalse;
    if (!host_.forward([&] { r = inner_.unregisterTimer(h); })) ++timeouts;
    return r;
  }
  std::atomic<int> timeouts{0};

 private:
  testhost::MarshallingHost& host_;
  vst3host::HostContext& inner_;
};

TEST(IplugHostCalls, RunLoopTimersAreRegisteredWithNoLockHeld) {
  auto context = vst3host::HostContext::make(true);
  Instance in(context.get());
  ASSERT_EQ(context->timerCount(), 1);  // ticking on the context's loop
  auto views = vst3host::HostContext::make(true);
  vst3host::HostContext* loops[2] = {context.get(), views.get()};
  testhost::MarshallingHost host([loops] {
    loops[0]->pump(true);
    loops[1]->pump(true);
  });
  MarshallingLoop viewLoop(host, *views.get());
  for (int k = 0; k < 3; ++k) {
    driver().setRunLoop(in.plug, iplug::detail::IdleDriver::kViewLoop, &viewLoop);
    ASSERT_TRUE(eventually([&] { return views->timerCount() == 1; })) << k;
    driver().setRunLoop(in.plug, iplug::detail::IdleDriver::kViewLoop, nullptr);
    ASSERT_TRUE(eventually([&] { return views->timerCount() == 0; })) << k;
  }
  EXPECT_EQ(viewLoop.timeouts.load(), 0);
  EXPECT_EQ(context->timerCount(), 1);  // back on the context's loop
}

// Under ThreadSanitizer as well: two threads make instances, move them onto
// and off a run loop the host's UI thread keeps ticking, and release them
// while the framework thread or the loop may be inside their idle step.
TEST(IplugIdle, RunLoopsComeAndGoWhileInstancesTickAndAreReleased) {
  auto loop = vst3host::HostContext::make(true);
  std::atomic<bool> stop{false};
  std::thread ui([&] {
    while (!stop.load()) {
      loop->pump(true);
      std::this_thread::yield();
    }
  });
  std::mutex making;  // the test plug-in reports the instance last made
  std::atomic<int> ticks{0};
  auto worker = [&](int seed) {
    for (int round = 0; round < 40; ++round) {
      std::unique_ptr<Instance> in;
      {
        std::lock_guard l(making);
        in = std::make_unique<Instance>();
      }
      in->plug->idleSleepMs = 1;  // long steps, so releases meet them
      if (round % 2) driver().setRunLoop(in->plug, iplug::detail::IdleDriver::kViewLoop, loop.get());
      std::this_thread::sleep_for(std::chrono::microseconds((seed * 700 + round * 130) % 2500));
      if (round % 4 == 1) driver().setRunLoop(in->plug, iplug::detail::IdleDriver::kViewLoop, nullptr);
      ticks += in->plug->idleCalls.load();
      in.reset();
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  stop = true;
  ui.join();
  EXPECT_EQ(loop->timerCount(), 0);
  EXPECT_GT(ticks.load(), 0);
  HandPace pace;
  EXPECT_FALSE(driver().stepRounds(1)) << "no framework thread after the last instance";
}

}  // namespace
