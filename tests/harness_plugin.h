// The one way tests make their subject: a plug-in instance driven by
// vst3host as a host drives it, made either in process (a framework
// component of this test process, adopted) or from a built bundle through
// the bundle's factory. Its host context, recording component handler and
// module go with it in the order they must. Instances made here join the
// process's own registry segment (harness_segment.h) unless a test names
// another.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness_segment.h"
#include "vst3host/component_handler.h"
#include "vst3host/host_context.h"
#include "vst3host/instance.h"
#include "vst3host/module.h"

namespace harness {

// How the host sets processing up.
struct Processing {
  double rate = 48000;
  int maxBlock = 512;
  bool float64 = true;
  vst3::SpeakerArrangement arrangement = vst3::SpeakerArr::kStereo;
};

class Plugin {
 public:
  // In process: drives `component`, a framework component made in this
  // process, initialised with `context` (a plain host context of its own
  // when null).
  explicit Plugin(vst3::FUnknown* component, vst3host::HostContext* context = nullptr,
                  std::optional<Processing> setUp = std::nullopt) {
    processSegment();
    host = context ? vst3::Ptr<vst3host::HostContext>::share(context) : vst3host::HostContext::make(false);
    std::string error;
    inst = vst3host::Instance::adopt(component, *host.get(), error);
    if (!inst) ADD_FAILURE() << error;
    if (inst && setUp) prepare(*setUp);
  }
  // From the built bundle (or module file) at `path`, through its factory;
  // the host context offers a run loop when `runLoop`.
  explicit Plugin(const std::string& path, std::optional<Processing> setUp = std::nullopt, bool runLoop = false) {
    processSegment();
    host = vst3host::HostContext::make(runLoop);
    std::string error;
    module = vst3host::Module::load(path, error);
    if (module) inst = vst3host::Instance::create(*module, *host.get(), error);
    if (!inst) ADD_FAILURE() << error;
    if (inst && setUp) prepare(*setUp);
  }
  ~Plugin() {
    inst.reset();
    // A host call of an idle step on another thread may still be on its
    // way to the handler, which is this object's: it stays until the
    // instance has let go of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (handler_.references() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    module.reset();
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool ok() const { return inst != nullptr; }
  vst3host::Instance* operator->() const { return inst.get(); }

  // Processing set up as a host sets it up: rate, block and sample size,
  // the main buses' arrangement and activation, then started.
  void prepare(const Processing& p) {
    if (inst->running()) inst->stop();
    ASSERT_EQ(inst->setupProcessing(p.rate, p.maxBlock, p.float64), vst3::kResultOk);
    inst->setBusArrangements(p.arrangement, p.arrangement);
    inst->activateMainBuses(true);
    ASSERT_TRUE(inst->start());
  }

  // The recording component handler, given to the instance on first use.
  vst3host::RecordingHandler& handler() {
    if (!attached_) {
      attached_ = true;
      inst->setComponentHandler(&handler_);
    }
    return handler_;
  }

  // The component state, as a host saves it.
  std::vector<unsigned char> state() {
    std::vector<unsigned char> s;
    EXPECT_TRUE(inst->getState(s));
    return s;
  }

  vst3::Ptr<vst3host::HostContext> host;
  std::unique_ptr<vst3host::Module> module;  // from a bundle only

 private:
  vst3host::RecordingHandler handler_;
  bool attached_ = false;

 public:
  std::unique_ptr<vst3host::Instance> inst;  // declared last: goes first
};

}  // namespace harness
