// One instance of the framework's test plug-in, made through the module's
// factory as a host makes it, with its VST 3 faces; and a bounded wait.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "iplug_test_plug.h"

extern "C" vst3::IPluginFactory* GetPluginFactory();

namespace testplug {

using namespace vst3;

struct Instance {
  Ptr<IPluginFactory> factory;
  Ptr<IComponent> comp;
  Ptr<IAudioProcessor> proc;
  Ptr<IEditController> ctrl;
  TestPlug* plug = nullptr;

  explicit Instance(FUnknown* initContext = nullptr) {
    factory = Ptr<IPluginFactory>::adopt(GetPluginFactory());
    void* obj = nullptr;
    EXPECT_EQ(factory->createInstance(iplug::GetPlugClassInfo().classId.data(), IComponent::iid.data(), &obj),
              kResultOk);
    comp = Ptr<IComponent>::adopt(static_cast<IComponent*>(obj));
    plug = gLast;  // tests make instances one at a time
    proc = queryInterface<IAudioProcessor>(comp.get());
    ctrl = queryInterface<IEditController>(comp.get());
    EXPECT_EQ(comp->initialize(initContext), kResultOk);
  }
  ~Instance() {
    if (comp) comp->terminate();
  }
  void setup(int32 maxBlock, int32 size = kSample64, double rate = 48000) {
    ProcessSetup s{kRealtime, size, maxBlock, rate};
    ASSERT_EQ(proc->setupProcessing(s), kResultOk);
    comp->setActive(1);
    proc->setProcessing(1);
  }
  void setGainDb(double db) {
    ctrl->setParamNormalized(testplug::kGain, ctrl->plainParamToNormalized(testplug::kGain, db));
  }
};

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
