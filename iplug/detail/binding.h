// The VST 3 face of one instance. Each interface lives in its own small
// object, because IComponent and IEditController both declare setState and
// getState with the same signature: the component's pair is the instance's
// saved state, the controller's pair is the (empty) controller state, and
// setComponentState only syncs the controller's view. All objects share one
// reference count; the instance goes when it reaches zero.
#pragma once

#include <atomic>

#include "iplug/vst3/vst3.h"

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

// The parts hold a Binding& while Binding holds the parts by value, so each needs the other. This
// declaration is enough for a reference, and the parts' methods that use Binding are only declared
// here, since their bodies need the complete type.
struct Binding;

// A part is a member of its Binding, never a heap object of its own, so its release must not
// delete the part: the one count that matters is Binding::refs. The parts do not derive from one
// another either, so a caller holding this one reaches the processor or the controller through
// queryInterface, not by a cast.
class ComponentPart final : public vst3::IComponent {
 public:
  explicit ComponentPart(Binding& b) : b_(b) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;
  vst3::tresult getControllerClassId(vst3::TUID classId) override;
  vst3::tresult setIoMode(vst3::IoMode mode) override;
  vst3::int32 getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
  vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                           vst3::BusInfo& bus) override;
  vst3::tresult getRoutingInfo(vst3::RoutingInfo& inInfo, vst3::RoutingInfo& outInfo) override;
  vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 index,
                            vst3::TBool state) override;
  vst3::tresult setActive(vst3::TBool state) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult getState(vst3::IBStream* state) override;

 private:
  Binding& b_;
};

class ProcessorPart final : public vst3::IAudioProcessor {
 public:
  explicit ProcessorPart(Binding& b) : b_(b) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                   vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
  vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index, vst3::SpeakerArrangement& arr) override;
  vst3::tresult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
  vst3::uint32 getLatencySamples() override;
  vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
  vst3::tresult setProcessing(vst3::TBool state) override;
  vst3::tresult process(vst3::ProcessData& data) override;
  vst3::uint32 getTailSamples() override;

 private:
  Binding& b_;
};

class ControllerPart final : public vst3::IEditController {
 public:
  explicit ControllerPart(Binding& b) : b_(b) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult initialize(vst3::FUnknown* context) override;
  vst3::tresult terminate() override;
  vst3::tresult setComponentState(vst3::IBStream* state) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult getState(vst3::IBStream* state) override;
  vst3::int32 getParameterCount() override;
  vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
  // String128 is an array type, so as a parameter it is a bare pointer into the caller's buffer:
  // sizeof(string) gives the size of a pointer, and the text must fit in 128 UTF-16 units with its
  // terminator.
  vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                      vst3::String128 string) override;
  vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                      vst3::ParamValue& valueNormalized) override;
  vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
  vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
  vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
  vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
  vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
  // The caller owns a reference to the view it gets: the CLAP editor checks the result for null,
  // keeps it, and gives it back with release in destroyView.
  vst3::IPlugView* createView(vst3::FIDString name) override;

 private:
  Binding& b_;
};

class InfoListenerPart final : public vst3::IInfoListener {
 public:
  explicit InfoListenerPart(Binding& b) : b_(b) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override;

 private:
  Binding& b_;
};

class ContextRequirementsPart final : public vst3::IProcessContextRequirements {
 public:
  explicit ContextRequirementsPart(Binding& b) : b_(b) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;
  vst3::uint32 getProcessContextRequirements() override;

 private:
  Binding& b_;
};

// An instance must stay where it was built, because its parts refer to this very object. The
// atomic members already rule out copying and moving; keep it so if they ever change.
struct Binding {
  explicit Binding(IPlugVST3& plug);
  // The way in for code that has only the plug-in object: the CLAP editor calls
  // of(plug).controller.createView and so gets its view from the same controller object as a VST 3
  // host.
  static Binding& of(IPlugVST3& p);
  // The context the factory handed to the instance at construction.
  static vst3::FUnknown* factoryContextOf(IPlugVST3& p);

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj);
  vst3::uint32 addRef();
  vst3::uint32 release();
  vst3::tresult initialize(vst3::FUnknown* context);
  vst3::tresult terminate();
  vst3::tresult process(vst3::ProcessData& data);

  IPlugVST3& plug;
  // Members are built in the order they are declared, so a part receives *this before refs and the
  // bus state below exist. Its constructor may store the reference but not use what is behind it.
  ComponentPart component{*this};
  ProcessorPart processor{*this};
  ControllerPart controller{*this};
  InfoListenerPart infoListener{*this};
  ContextRequirementsPart contextRequirements{*this};

  // Starts at 0, not 1: a new instance has no owner until the first addRef. Taking one off before
  // that would wrap the unsigned count to 4294967295 instead of ending at zero.
  std::atomic<vst3::uint32> refs{0};
  // A count and not a flag, since the component and the controller each have initialize and
  // terminate, and both pairs concern this one instance.
  int initCount = 0;  // under the UI mutex

  // Bus state: written by the host from any thread, read by process.
  std::atomic<vst3::SpeakerArrangement> arrangement[2] = {vst3::SpeakerArr::kStereo, vst3::SpeakerArr::kStereo};
  // Each entry is atomic by itself, not the pair, nor together with arrangement: a reader can meet
  // one new value beside an old one, so nothing may rely on two of them changing at once.
  std::atomic<bool> busActive[2] = {true, true};
  // Kept apart from processing because VST 3 switches them by separate calls, setActive on the
  // component and setProcessing on the processor.
  std::atomic<bool> active{false};
  std::atomic<bool> processing{false};
};

}  // namespace iplug::detail
