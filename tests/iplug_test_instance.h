// One instance of the framework's test plug-in: made by the framework's
// factory, as a host makes it (the factory starts its idle step), and
// driven through harness::Plugin like every test subject; and a bounded
// wait for what other threads do.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "harness_idle.h"
#include "harness_plugin.h"
#include "iplug_test_plug.h"

// The module's export, linked into the test (iplug/module_entry.cpp).
extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace testplug {

using namespace vst3;

// A new component of the test plug-in from the module's factory.
inline Ptr<IComponent> madeByFactory() {
  auto factory = Ptr<IPluginFactory>::adopt(GetPluginFactory());
  void* obj = nullptr;
  EXPECT_EQ(factory->createInstance(iplug::GetPlugClassInfo().classId.data(), IComponent::iid.data(), &obj),
            kResultOk);
  return Ptr<IComponent>::adopt(static_cast<IComponent*>(obj));
}

struct Instance : harness::Plugin {
  // Initialised with `context` (a plain host context when null).
  explicit Instance(vst3host::HostContext* context = nullptr)
      : harness::Plugin(madeByFactory().get(), context), plug(gLast) {}  // tests make instances one at a time

  IComponent* comp() const { return inst->component(); }
  IAudioProcessor* proc() const { return inst->processor(); }
  IEditController* ctrl() const { return inst->controller(); }
  void setup(int32 maxBlock, int32 size = kSample64, double rate = 48000) {
    prepare(harness::Processing{rate, maxBlock, size == kSample64});
  }
  void setGainDb(double db) { ctrl()->setParamNormalized(kGain, ctrl()->plainParamToNormalized(kGain, db)); }

  TestPlug* plug;
};

using harness::HandPace;

// How many idle steps of `in` `rounds` rounds of the idle thread (under a
// HandPace) ran.
inline int threadIdleSteps(Instance& in, int rounds) {
  const int before = in.plug->idleCalls;
  EXPECT_TRUE(harness::idleRounds(rounds));
  return in.plug->idleCalls - before;
}

// Polls `f` until it holds, for at most `ms`: for what another thread does.
template <class F>
inline bool eventually(F f, int ms = 2000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f();
}

}  // namespace testplug
