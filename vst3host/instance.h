// One plug-in instance driven as a host drives it: create the class from a
// module's factory, initialise component and controller with a host context,
// set processing up, process buffers with parameter changes, save and restore
// state through a memory stream. No exceptions: failures are return values.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host_context.h"
#include "module.h"
#include "param_changes.h"
#include "param_mailbox.h"

namespace vst3host {

struct ParamDesc {
  vst3::ParamID id = 0;
  std::string title, shortTitle, units;
  vst3::int32 stepCount = 0;
  double defaultNormalized = 0;
  vst3::int32 flags = 0;
  double minPlain = 0, maxPlain = 0, defaultPlain = 0;
};

class Instance {
 public:
  // Creates class `classIndex` of the module's factory (the first audio
  // effect class when -1) and initialises it with `host` (also handed to the
  // factory as its host context). The module must outlive the instance.
  // Returns null and fills `error` on failure.
  static std::unique_ptr<Instance> create(Module& module, HostContext& host, std::string& error,
                                          int classIndex = -1);
  // Drives a plug-in object created some other way (in process, say): it
  // must be a single-component effect. Takes one reference of its own.
  static std::unique_ptr<Instance> adopt(vst3::FUnknown* object, HostContext& host, std::string& error);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  vst3::IComponent* component() const { return component_.get(); }
  vst3::IAudioProcessor* processor() const { return processor_.get(); }
  vst3::IEditController* controller() const { return controller_.get(); }

  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler);

  // Audio buses as the plug-in describes them. process() describes every
  // one: the main buses carry the caller's channels, the others stay
  // inactive, each with its arrangement's channel count and no sample
  // buffers.
  int busCount(vst3::BusDirection dir) const { return static_cast<int>(arrangements_[dir].size()); }
  // The arrangement a bus has now, as the plug-in reports it: read back when
  // the instance is made and after every offer, whatever the offer's answer.
  vst3::SpeakerArrangement arrangement(vst3::BusDirection dir, int bus = 0) const;
  // Channels of the main bus in that arrangement; 0 without a main bus.
  int channels(vst3::BusDirection dir) const;

  // Processing set-up.
  vst3::tresult setupProcessing(double sampleRate, int maxBlock, bool float64,
                                vst3::int32 processMode = vst3::kRealtime);
  // Offers `in` and `out` for the main buses (every other bus is offered the
  // arrangement it has) and reads back what each bus has now. Returns the
  // plug-in's answer; on a refusal the buses keep what the plug-in chose,
  // and a conforming host processes with those channel counts.
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement in, vst3::SpeakerArrangement out);
  vst3::tresult activateMainBuses(bool active);
  bool start();  // setActive(true) + setProcessing(true)
  void stop();   // setProcessing(false) + setActive(false)
  bool running() const { return running_; }
  bool float64() const { return float64_; }
  int maxBlock() const { return maxBlock_; }

  // One process() call. The main buses carry numIn and numOut channels (up
  // to 8): channels(kInput) and channels(kOutput) for a conforming host,
  // others when a test plays a host that ignores the arrangement. The
  // sample size must match the set-up. `changes` may be null; edits queued
  // with queueEdit are added to them.
  vst3::tresult process(const float* const* in, int numIn, float* const* out, int numOut, int frames,
                        vst3::IParameterChanges* changes = nullptr);
  vst3::tresult process(const double* const* in, int numIn, double* const* out, int numOut, int frames,
                        vst3::IParameterChanges* changes = nullptr);

  // What the plug-in wrote into the output parameter changes of the last
  // process() call.
  vst3host::ParameterChanges& outputChanges() { return outChanges_; }

  // An edit the plug-in's editor made (what the component handler's
  // performEdit reports), carried into the next process() call's input
  // parameter changes, so the processor gets it as hosts pass it. Any
  // thread; the audio thread never waits for it. False for an unknown id.
  bool queueEdit(vst3::ParamID id, double normalized);
  // Gives the controller (setParamNormalized) the last value of each
  // parameter the processor wrote into its output parameter changes since
  // the last call. On the UI thread. Returns how many were given.
  int deliverOutputChanges();

  // Component state, as a host saves it.
  bool getState(std::vector<unsigned char>& out);
  // Restores component state, then hands the same bytes to the controller
  // with setComponentState as hosts do. Returns the component's result.
  vst3::tresult setState(const std::vector<unsigned char>& bytes);

  // Parameters through the controller.
  int paramCount() const;
  bool paramInfo(int index, ParamDesc& out) const;
  int paramIndex(const std::string& title) const;  // -1 if no such title
  std::string paramString(vst3::ParamID id, double normalized) const;
  bool paramFromString(vst3::ParamID id, const std::string& text, double& normalized) const;
  double normalized(vst3::ParamID id) const { return controller_->getParamNormalized(id); }

  // Channel context (IInfoListener on the controller); false if not offered.
  bool setChannelContext(vst3::IAttributeList* list);

 private:
  Instance() = default;
  static std::unique_ptr<Instance> init(vst3::Ptr<vst3::IComponent> component, vst3::IPluginFactory* f,
                                        HostContext& host, std::string& error);
  void readArrangements();
  void prepareParameters();
  vst3::IParameterChanges* withQueuedEdits(vst3::IParameterChanges* changes);
  template <class T>
  vst3::tresult processImpl(const T* const* in, int numIn, T* const* out, int numOut, int frames,
                            vst3::IParameterChanges* changes);

  vst3::Ptr<vst3::IComponent> component_;
  vst3::Ptr<vst3::IAudioProcessor> processor_;
  vst3::Ptr<vst3::IEditController> controller_;
  vst3::Ptr<vst3::IConnectionPoint> componentCP_, controllerCP_;
  bool controllerInitialized_ = false;
  bool running_ = false;
  bool float64_ = false;
  int maxBlock_ = 0;
  double sampleRate_ = 0;
  vst3::int32 processMode_ = vst3::kRealtime;
  vst3::int64 projectTime_ = 0;
  vst3::ProcessContext context_{};
  // Per direction: each audio bus's arrangement and its buffers in process().
  std::vector<vst3::SpeakerArrangement> arrangements_[2];
  std::vector<vst3::AudioBusBuffers> buses_[2];
  // The channel pointers of an inactive bus: as many nulls as an
  // arrangement can name speakers.
  std::array<float*, 64> nulls32_{};
  std::array<double*, 64> nulls64_{};
  // Editor edits on their way to the processor, and the processor's output
  // values on their way to the controller.
  std::unique_ptr<ParamMailbox> edits_, outputs_;
  vst3host::ParameterChanges inChanges_{16};
  vst3host::ParameterChanges outChanges_{16};
};

}  // namespace vst3host
