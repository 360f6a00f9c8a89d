/*
 * Connects one plug-in instance to a VST3 host. The component, processor, controller and two
 * smaller parts are faces of one Binding: they share its reference count, and the last release
 * deletes the plug-in. Host calls on a face are answered from the Binding's atomics or passed to
 * the plug-in and its ProcessCore. Setup sizes the core; each audio block then takes the core's
 * lock without waiting, applies the parameter changes, collects the channel pointers and runs the
 * core. The UI lock guards the host context and the initialise count, and host objects are
 * released outside it.
 */
#include "iplug/detail/binding.h"

#include "iplug/ThreadRules.h"

#include <cstring>

#include "iplug/Extension.h"
#include "iplug/IPlugVST3.h"
#include "iplug/detail/idle_driver.h"
#include "iplug/detail/plug_view.h"
#include "iplug/detail/process_core.h"

namespace iplug::detail {

using namespace vst3;

Binding::Binding(IPlugVST3& p) : plug(p) {}

// Dereferences binding_ unchecked, so the instance must have its Binding before anything calls
// this.
Binding& Binding::of(IPlugVST3& p) { return *p.binding_; }
// A borrowed pointer: the instance keeps the reference, and the caller must not release it.
FUnknown* Binding::factoryContextOf(IPlugVST3& p) { return p.factoryContext_.get(); }

// FUnknown is answered with the component face whichever part was asked, so a host comparing
// FUnknown pointers sees one object.
tresult Binding::queryInterface(const TUID iid, void** obj) {
  if (!obj) return kInvalidArgument;
  void* found = nullptr;
  if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) || sameUid(iid, IComponent::iid))
    found = static_cast<IComponent*>(&component);
  else if (sameUid(iid, IAudioProcessor::iid))
    found = static_cast<IAudioProcessor*>(&processor);
  else if (sameUid(iid, IEditController::iid))
    found = static_cast<IEditController*>(&controller);
  else if (sameUid(iid, IInfoListener::iid))
    found = static_cast<IInfoListener*>(&infoListener);
  else if (sameUid(iid, IProcessContextRequirements::iid))
    found = static_cast<IProcessContextRequirements*>(&contextRequirements);
  else  // one of the plug-in's own (iplug/Extension.h)
    found = plug.QueryExtension(iid);
  *obj = found;
  // *obj is already null here, so a failed query never leaves the caller a stale pointer.
  if (!found) return kNoInterface;
  addRef();
  return kResultOk;
}

// These three let code that holds only the plug-in use the same identity and count as the faces.
tresult queryInstance(IPlugVST3& plug, const TUID iid, void** obj) { return Binding::of(plug).queryInterface(iid, obj); }
uint32 addRefInstance(IPlugVST3& plug) { return Binding::of(plug).addRef(); }
uint32 releaseInstance(IPlugVST3& plug) { return Binding::of(plug).release(); }

// Relaxed order is enough: the caller already holds a reference, so the object cannot go away
// meanwhile, and no other data is published by the count.
uint32 Binding::addRef() { return refs.fetch_add(1, std::memory_order_relaxed) + 1; }

// fetch_sub returns the count before the call, so 1 becomes left == 0 and this caller deletes.
// acq_rel makes what other threads wrote before their own release visible to the destructor. left
// is a local, so returning it touches no member after the delete.
uint32 Binding::release() {
  uint32 left = refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete &plug;
  return left;
}

tresult Binding::initialize(FUnknown* context) {
  // References and the run-loop query are host calls: made before the UI lock
  // is taken, and whatever is left over is released after it (declared first).
  Ptr<FUnknown> incoming = Ptr<FUnknown>::share(context);
  auto loop = vst3::queryInterface<Linux::IRunLoop>(context);
  {
    auto ui = plug.LockUI();
    // The component and the controller are one object: a host may initialise
    // both faces; only the first call takes the context.
    if (initCount++ > 0) return kResultOk;
    // After the swap, incoming holds whatever context was there before, and drops it when the
    // function ends, past the lock.
    plug.initContext_.swap(incoming);
  }
  // Reached by the first call only; a repeated initialize has returned above and leaves the run
  // loop as it is.
  if (loop) IdleDriver::instance().setRunLoop(&plug, IdleDriver::kContextLoop, loop.get());
  return kResultOk;
}

// Mirrors initialize: after two initialize calls the first terminate only lowers the count from 2
// to 1, and the second one lets go of the host.
tresult Binding::terminate() {
  Ptr<FUnknown> context;  // released after the UI lock
  {
    auto ui = plug.LockUI();
    // A terminate without an initialize must not take the count below zero, or the next initialize
    // would not be seen as the first.
    if (initCount == 0) return kResultOk;
    if (--initCount > 0) return kResultOk;
    context.swap(plug.initContext_);
  }
  // From here on the host's objects are given up one by one. The local context keeps its reference
  // until the return, so the run loop is detached before that reference goes.
  plug.hostCalls_.setHandler(nullptr);
  // The host context may go with terminate: stop using its run loop.
  IdleDriver::instance().setRunLoop(&plug, IdleDriver::kContextLoop, nullptr);
  return kResultOk;
}

namespace {

// Host channel pointers of one bus, or none when the bus is missing, inactive
// or without buffers.
template <class S>
int busChannels(const AudioBusBuffers* buses, int32 count, bool active, S** (*pick)(const AudioBusBuffers&),
                S** out) {
  // Both entries are cleared before any early return, so callers never see pointers left from
  // elsewhere.
  out[0] = out[1] = nullptr;
  if (!active || count < 1 || !buses) return 0;
  S** chans = pick(buses[0]);
  if (!chans) return 0;
  int n = 0;
  // Counts usable channels from the front of the first bus and stops at the first null pointer:
  // six channels give 2, and a stereo bus whose second pointer is null gives 1.
  for (int c = 0; c < buses[0].numChannels && c < kMaxChannels; ++c) {
    if (!chans[c]) break;
    out[c] = chans[c];
    n = c + 1;
  }
  return n;
}

Sample32** pick32(const AudioBusBuffers& b) { return b.channelBuffers32; }
Sample64** pick64(const AudioBusBuffers& b) { return b.channelBuffers64; }

// Writes zeros to host output channels 2 and up, which the plug-in never sees.
void clearExtraOutputs(ProcessData& d, bool is64, int frames) {
  if (d.numOutputs < 1 || !d.outputs) return;
  for (int32 bus = 0; bus < d.numOutputs; ++bus) {
    AudioBusBuffers& b = d.outputs[bus];
    // On the main bus the first kMaxChannels channels belong to the plug-in; on any further bus
    // every channel is cleared.
    int first = bus == 0 ? kMaxChannels : 0;
    for (int c = first; c < b.numChannels; ++c) {
      if (is64 && b.channelBuffers64 && b.channelBuffers64[c])
        std::memset(b.channelBuffers64[c], 0, sizeof(double) * static_cast<std::size_t>(frames));
      else if (!is64 && b.channelBuffers32 && b.channelBuffers32[c])
        std::memset(b.channelBuffers32[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
    // A set bit tells the host that a channel is silent. The flags are cleared on the main bus as
    // well, since the core is about to write audio there.
    b.silenceFlags = 0;
  }
}

// Unlike clearExtraOutputs this covers all channels of all buses, because the core does not run
// for this block.
void silence(ProcessData& d, int frames) {
  if (frames <= 0 || d.numOutputs < 1 || !d.outputs) return;
  bool is64 = d.symbolicSampleSize == kSample64;
  for (int32 bus = 0; bus < d.numOutputs; ++bus) {
    AudioBusBuffers& b = d.outputs[bus];
    for (int c = 0; c < b.numChannels; ++c) {
      if (is64 && b.channelBuffers64 && b.channelBuffers64[c])
        std::memset(b.channelBuffers64[c], 0, sizeof(double) * static_cast<std::size_t>(frames));
      else if (!is64 && b.channelBuffers32 && b.channelBuffers32[c])
        std::memset(b.channelBuffers32[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
  }
}

}  // namespace

tresult Binding::process(ProcessData& data) {
  ProcessCore& core = ProcessCore::of(plug);
  // Hosts may call with no samples just to deliver parameter changes: frames is then 0 and the
  // queues below are still read.
  const int frames = data.numSamples > 0 ? data.numSamples : 0;
  // From a successful tryLock on, the path must reach core.unlock(); a new early return in between
  // would leave the core locked.
  if (!core.tryLock()) {
    // A reconfiguration runs on another thread: never wait, output silence.
    silence(data, frames);
    return kResultOk;
  }

  // Automation: the last point of each queue, before the block.
  if (IParameterChanges* changes = data.inputParameterChanges) {
    int32 n = changes->getParameterCount();
    for (int32 i = 0; i < n; ++i) {
      IParamValueQueue* q = changes->getParameterData(i);
      if (!q) continue;
      int32 points = q->getPointCount();
      int32 offset = 0;
      ParamValue value = 0.0;
      // Points are in time order, so the last one is the value at the end of the block. With 0.1
      // at offset 0 and 0.9 at offset 200, only 0.9 is applied, and for the whole block; the
      // offset is not used.
      if (points < 1 || q->getPoint(points - 1, offset, value) != kResultOk) continue;
      core.applyHostValue(q->getParameterId(), value);
    }
  }

  // The host's buffers decide which channels carry audio: a host that ignored
  // a refused arrangement still gets every output channel it passed written.
  ProcessCore::Block b;
  b.frames = frames;
  b.is64 = data.symbolicSampleSize == kSample64;
  // Each flag stands alone and guards no other data, so relaxed loads are enough.
  const bool inActive = busActive[kInput].load(std::memory_order_relaxed);
  const bool outActive = busActive[kOutput].load(std::memory_order_relaxed);
  if (b.is64) {
    b.nIn = busChannels<double>(data.inputs, data.numInputs, inActive, pick64, b.in64);
    b.nOut = busChannels<double>(data.outputs, data.numOutputs, outActive, pick64, b.out64);
  } else {
    b.nIn = busChannels<float>(data.inputs, data.numInputs, inActive, pick32, b.in32);
    b.nOut = busChannels<float>(data.outputs, data.numOutputs, outActive, pick32, b.out32);
  }
  clearExtraOutputs(data, b.is64, frames);
  core.run(b);
  core.unlock();
  return kResultOk;
}

// ---- component ------------------------------------------------------------

tresult ComponentPart::queryInterface(const TUID iid, void** obj) { return b_.queryInterface(iid, obj); }
// Counting is done on the Binding, so a pointer to any one face keeps the whole instance alive.
uint32 ComponentPart::addRef() { return b_.addRef(); }
uint32 ComponentPart::release() { return b_.release(); }
tresult ComponentPart::initialize(FUnknown* context) { return b_.initialize(context); }
tresult ComponentPart::terminate() { return b_.terminate(); }

// One object is component and controller: no separate controller class.
tresult ComponentPart::getControllerClassId(TUID) { return kResultFalse; }
tresult ComponentPart::setIoMode(IoMode) { return kNotImplemented; }

// One audio bus each way; other media types, such as events, have none.
int32 ComponentPart::getBusCount(MediaType type, BusDirection dir) {
  return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult ComponentPart::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  std::memset(&bus, 0, sizeof bus);
  bus.mediaType = kAudio;
  bus.direction = dir;
  // Follows the arrangement accepted last, so the answer changes after a successful
  // setBusArrangements.
  bus.channelCount = SpeakerArr::channelCount(b_.arrangement[dir].load());
  toUtf16(dir == kInput ? "Input" : "Output", bus.name, 128);
  bus.busType = kMain;
  bus.flags = BusInfo::kDefaultActive;
  return kResultOk;
}

tresult ComponentPart::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult ComponentPart::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
  if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  // process reads the flag at its next block; an inactive bus then counts as having no channels.
  b_.busActive[dir].store(state != 0);
  return kResultOk;
}

tresult ComponentPart::setActive(TBool state) {
  // Only records the flag; buffers are sized in setupProcessing.
  b_.active.store(state != 0);
  return kResultOk;
}

// Both take the UI lock themselves, around the instance's part only: the
// host's stream is read and written outside it.
tresult ComponentPart::setState(IBStream* state) {
  if (!state) return kInvalidArgument;
  return b_.plug.setState(state);
}

tresult ComponentPart::getState(IBStream* state) {
  if (!state) return kInvalidArgument;
  return b_.plug.getComponentState(state);
}

// ---- processor --------------------------------------------------------------

tresult ProcessorPart::queryInterface(const TUID iid, void** obj) { return b_.queryInterface(iid, obj); }
uint32 ProcessorPart::addRef() { return b_.addRef(); }
uint32 ProcessorPart::release() { return b_.release(); }

tresult ProcessorPart::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) {
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
  int32 in = SpeakerArr::channelCount(inputs[0]);
  int32 out = SpeakerArr::channelCount(outputs[0]);
  // "1-1 2-2": mono to mono or stereo to stereo. Anything else keeps the
  // current arrangement; process follows the buffers the host really passes.
  if (in != out || (in != 1 && in != 2)) return kResultFalse;
  // The arrangement itself is kept, not just its channel count, so getBusArrangement returns
  // exactly what the host set.
  b_.arrangement[kInput].store(inputs[0]);
  b_.arrangement[kOutput].store(outputs[0]);
  return kResultTrue;
}

tresult ProcessorPart::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
  if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
  arr = b_.arrangement[dir].load();
  return kResultOk;
}

tresult ProcessorPart::canProcessSampleSize(int32 size) {
  return size == kSample32 || size == kSample64 ? kResultTrue : kResultFalse;
}

uint32 ProcessorPart::getLatencySamples() {
  int latency = b_.plug.GetConfig().latency;
  // A negative latency must not reach the cast: -1 would become 4294967295 samples.
  return latency > 0 ? static_cast<uint32>(latency) : 0;
}

tresult ProcessorPart::setupProcessing(ProcessSetup& setup) {
  // Checked before prepare, so a refused sample size leaves the core as it was. The size is not
  // passed on: process takes it from each block.
  if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64) return kResultFalse;
  const bool sized = ProcessCore::of(b_.plug).prepare(setup.sampleRate, setup.maxSamplesPerBlock);
  return sized ? kResultOk : kOutOfMemory;
}

tresult ProcessorPart::setProcessing(TBool state) {
  b_.processing.store(state != 0);
  // Resetting on stop means the next start does not continue from the old signal's state.
  if (!state) ProcessCore::of(b_.plug).reset();
  return kResultOk;
}

tresult ProcessorPart::process(ProcessData& data) { return b_.process(data); }

uint32 ProcessorPart::getTailSamples() { return kNoTail; }

// ---- controller ------------------------------------------------------------

tresult ControllerPart::queryInterface(const TUID iid, void** obj) { return b_.queryInterface(iid, obj); }
uint32 ControllerPart::addRef() { return b_.addRef(); }
uint32 ControllerPart::release() { return b_.release(); }
tresult ControllerPart::initialize(FUnknown* context) { return b_.initialize(context); }
tresult ControllerPart::terminate() { return b_.terminate(); }

// The component restored the instance already and the controller reads the
// same parameter store: nothing to restore a second time.
tresult ControllerPart::setComponentState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }

// The controller has no state of its own; the component state holds it all.
tresult ControllerPart::setState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }
tresult ControllerPart::getState(IBStream* state) { return state ? kResultOk : kInvalidArgument; }

// The extra one is the bypass, which is no IParam. With 3 parameters the count is 4, and index 3
// is the bypass.
int32 ControllerPart::getParameterCount() { return b_.plug.NParams() + 1; }

tresult ControllerPart::getParameterInfo(int32 index, ParameterInfo& info) {
  int n = b_.plug.NParams();
  if (index < 0 || index > n) return kInvalidArgument;
  // Zeroing first leaves text fields that are not filled below, such as the bypass's units, as
  // empty strings.
  std::memset(&info, 0, sizeof info);
  info.unitId = kRootUnitId;
  if (index == n) {
    info.id = kBypassParamId;
    toUtf16("Bypass", info.title, 128);
    toUtf16("Bypass", info.shortTitle, 128);
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.0;
    info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList;
    return kResultOk;
  }
  const IParam* p = b_.plug.GetParam(index);
  // For the plug-in's own parameters id and index are the same number; the bypass has its fixed id
  // instead, whatever its index.
  info.id = static_cast<ParamID>(index);
  toUtf16(p->GetName(), info.title, 128);
  toUtf16(p->GetName(), info.shortTitle, 128);
  toUtf16(p->GetLabel(), info.units, 128);
  // Zero steps means a continuous parameter to the host.
  info.stepCount = 0;
  info.defaultNormalizedValue = p->GetDefault(true);
  info.flags = ParameterInfo::kCanAutomate;
  return kResultOk;
}

tresult ControllerPart::getParamStringByValue(ParamID id, ParamValue v, String128 string) {
  if (!string) return kInvalidArgument;
  if (id == kBypassParamId) {
    toUtf16(v >= 0.5 ? "on" : "off", string, 128);
    return kResultOk;
  }
  const IParam* p = b_.plug.GetParamById(id);
  if (!p) return kInvalidArgument;
  std::string text;
  // The host passes 0 to 1, while GetDisplay takes the plain value, so the conversion comes first.
  p->GetDisplay(p->FromNormalized(v), text);
  toUtf16(text, string, 128);
  return kResultOk;
}

tresult ControllerPart::getParamValueByString(ParamID id, TChar* string, ParamValue& v) {
  if (!string) return kInvalidArgument;
  std::string text = toUtf8(string, 128);
  if (id == kBypassParamId) {
    // The match is exact: "On" or "1.0" is refused and v stays unchanged.
    if (text == "off" || text == "0") v = 0.0;
    else if (text == "on" || text == "1") v = 1.0;
    else return kResultFalse;
    return kResultOk;
  }
  const IParam* p = b_.plug.GetParamById(id);
  if (!p) return kInvalidArgument;
  double plain = 0.0;
  // Parses into a local, so text that cannot be read leaves the host's v alone.
  if (!p->StringToValue(text.c_str(), plain)) return kResultFalse;
  v = p->ToNormalized(plain);
  return kResultOk;
}

ParamValue ControllerPart::normalizedParamToPlain(ParamID id, ParamValue v) {
  if (id == kBypassParamId) return v >= 0.5 ? 1.0 : 0.0;
  const IParam* p = b_.plug.GetParamById(id);
  // The return type has no room for an error, so an unknown id gives 0.0.
  return p ? p->FromNormalized(v) : 0.0;
}

ParamValue ControllerPart::plainParamToNormalized(ParamID id, ParamValue plain) {
  // Same threshold as the other direction, so the two plain values 0 and 1 survive a round trip.
  if (id == kBypassParamId) return plain >= 0.5 ? 1.0 : 0.0;
  const IParam* p = b_.plug.GetParamById(id);
  return p ? p->ToNormalized(plain) : 0.0;
}

ParamValue ControllerPart::getParamNormalized(ParamID id) { return b_.plug.getParamNormalized(id); }

tresult ControllerPart::setParamNormalized(ParamID id, ParamValue value) {
  return b_.plug.setParamNormalized(id, value);
}

tresult ControllerPart::setComponentHandler(IComponentHandler* handler) {
  // Replaces the handler that terminate later clears.
  b_.plug.hostCalls_.setHandler(handler);
  return kResultOk;
}

// One kind of view, the editor, for a plug-in that has one.
IPlugView* ControllerPart::createView(FIDString name) {
  // The host reads a null return as "no such view", both for other names and for a plug-in without
  // an editor.
  if (!name || std::strcmp(name, "editor") != 0 || !b_.plug.GetConfig().plugHasUI) return nullptr;
  return new PlugView(b_.plug);
}

// ---- channel context and context requirements --------------------------------

tresult InfoListenerPart::queryInterface(const TUID iid, void** obj) { return b_.queryInterface(iid, obj); }
uint32 InfoListenerPart::addRef() { return b_.addRef(); }
uint32 InfoListenerPart::release() { return b_.release(); }
tresult InfoListenerPart::setChannelContextInfos(IAttributeList* list) {
  if (!list) return kInvalidArgument;
  return b_.plug.setChannelContextInfos(list);
}

tresult ContextRequirementsPart::queryInterface(const TUID iid, void** obj) {
  return b_.queryInterface(iid, obj);
}
uint32 ContextRequirementsPart::addRef() { return b_.addRef(); }
uint32 ContextRequirementsPart::release() { return b_.release(); }
// No flags: process reads nothing from the host's process context, so the host need not prepare
// any of it.
uint32 ContextRequirementsPart::getProcessContextRequirements() { return 0; }

}  // namespace iplug::detail
