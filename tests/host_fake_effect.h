// A small effect for the host library's tests, built as some frameworks
// build theirs: the component (which is also the edit controller) and the
// audio processor are separate objects with counts of their own. It takes
// mono only (main input, main output, and an auxiliary sidechain input),
// answers other offers with its own arrangement, and records what the host
// passed: the arrangements offered, each process call's buses and parameter
// changes, and whether its component went while its processor was held.
#pragma once

#include <cstring>
#include <map>
#include <vector>

#include "iplug/vst3/vst3.h"

namespace hosttest {

using namespace vst3;

// The ids differ from the parameter indices 0 and 1, so a host that passes an index where an id
// belongs shows up under the wrong key in the value maps below.
inline constexpr ParamID kGainId = 7, kMeterId = 9;  // Meter: read-only, written by the processor

// Copied out during the process call, because the host's bus structures need not outlive it. An
// inactive mono bus with a pointer array but no buffer reads as channels 1, pointerArray true,
// nullChannels {true}.
struct SeenBus {
  int32 channels = 0;
  bool pointerArray = false;        // channelBuffers32 non-null
  std::vector<bool> nullChannels;  // per channel: its buffer pointer is null
};

struct FakeEffect final : IComponent, IEditController {
  struct Processor final : IAudioProcessor {
    FakeEffect& fx;
    int refs = 0;
    explicit Processor(FakeEffect& f) : fx(f) {}
    // Both objects answer through the same lookup, so asking the processor for FUnknown gives the
    // component's pointer and adds the reference to the component's count, not to this one.
    tresult queryInterface(const TUID iid, void** obj) override { return fx.queryInterface(iid, obj); }
    uint32 addRef() override { return static_cast<uint32>(++refs); }
    uint32 release() override { return static_cast<uint32>(--refs); }
    tresult setBusArrangements(SpeakerArrangement* ins, int32 numIns, SpeakerArrangement* outs, int32 numOuts) override {
      // Recorded before the check, so a refused offer can be inspected too; a later offer replaces
      // it.
      fx.offeredIns.assign(ins, ins + numIns);
      fx.offeredOuts.assign(outs, outs + numOuts);
      // One bus that is not mono refuses the whole offer: {stereo, mono} returns kResultFalse at
      // the first entry. Nothing else changes, and getBusArrangement goes on answering mono for
      // the host to read back.
      for (int32 i = 0; i < numIns; ++i)
        if (ins[i] != SpeakerArr::kMono) return kResultFalse;
      for (int32 i = 0; i < numOuts; ++i)
        if (outs[i] != SpeakerArr::kMono) return kResultFalse;
      return kResultOk;
    }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& a) override {
      if (index < 0 || index >= fx.getBusCount(kAudio, dir)) return kInvalidArgument;
      a = SpeakerArr::kMono;
      return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData& d) override {
      auto seen = [](const AudioBusBuffers* buses, int32 n) {
        std::vector<SeenBus> v;
        for (int32 b = 0; b < n; ++b) {
          SeenBus s;
          s.channels = buses[b].numChannels;
          s.pointerArray = buses[b].channelBuffers32 != nullptr;
          // pointerArray is part of the loop condition so that a null array is not indexed;
          // nullChannels then stays empty whatever channel count the bus claims.
          for (int32 c = 0; s.pointerArray && c < s.channels; ++c) s.nullChannels.push_back(!buses[b].channelBuffers32[c]);
          v.push_back(s);
        }
        return v;
      };
      fx.seenIns = seen(d.inputs, d.numInputs);
      fx.seenOuts = seen(d.outputs, d.numOutputs);
      if (IParameterChanges* c = d.inputParameterChanges) {
        for (int32 i = 0; i < c->getParameterCount(); ++i) {
          IParamValueQueue* q = c->getParameterData(i);
          int32 offset = 0;
          double v = 0;
          // Keeps just the last point of a queue: 0.25 followed by 0.75 leaves 0.75. Entries from
          // earlier calls stay in the map, so a test that asks what one call carried clears it
          // first.
          if (q && q->getPoint(q->getPointCount() - 1, offset, v) == kResultOk) fx.processorValues[q->getParameterId()] = v;
        }
      }
      int32 index = 0;
      // Each call reports the current meterOut at sample offset 0, so a test changes the field
      // between calls to send another value. The audio output buffers are not written.
      if (IParamValueQueue* q = d.outputParameterChanges->addParameterData(kMeterId, index)) q->addPoint(0, fx.meterOut, index);
      return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }
  };

  // Its constructor only binds the reference, which is why it can be given *this before the
  // members below exist.
  Processor processor{*this};
  int refs = 1;  // the test's own
  // Processor references still held when the component's count reached 0.
  int processorRefsWhenComponentWent = -1;
  std::vector<SpeakerArrangement> offeredIns, offeredOuts;
  std::vector<SeenBus> seenIns, seenOuts;
  // Kept apart so that a test can tell which side a value reached: process fills the first,
  // setParamNormalized the second.
  std::map<ParamID, double> processorValues, controllerValues;
  double meterOut = 0.25;

  // FUnknown: the test owns the object; counts only record.
  tresult queryInterface(const TUID iid, void** obj) override {
    *obj = nullptr;
    // The explicit casts choose the base whose pointer goes into the void*, since IComponent and
    // IEditController each bring an FUnknown of their own. FUnknown resolves to the IComponent one
    // each time, as COM-style identity needs.
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) || sameUid(iid, IComponent::iid))
      *obj = static_cast<IComponent*>(this);
    else if (sameUid(iid, IEditController::iid))
      *obj = static_cast<IEditController*>(this);
    else if (sameUid(iid, IAudioProcessor::iid))
      *obj = static_cast<IAudioProcessor*>(&processor);
    if (!*obj) return kNoInterface;
    // The call is virtual, so the reference lands on the object handed out: the processor's count
    // for IAudioProcessor, the component's for the rest.
    static_cast<FUnknown*>(*obj)->addRef();
    return kResultOk;
  }
  uint32 addRef() override { return static_cast<uint32>(++refs); }
  uint32 release() override {
    // Reached only after the test has given up its own reference and the host all of its. 0 then
    // means the processor was let go first, a positive number that it was still held, and -1 that
    // the count never got here. Nothing is deleted, so the fields stay readable.
    if (--refs == 0) processorRefsWhenComponentWent = processor.refs;
    return static_cast<uint32>(refs);
  }
  tresult initialize(FUnknown*) override { return kResultOk; }
  tresult terminate() override { return kResultOk; }

  // IComponent
  tresult getControllerClassId(TUID) override { return kResultFalse; }
  tresult setIoMode(IoMode) override { return kNotImplemented; }
  // Audio only: two inputs (main and sidechain), one output, and no buses of other media types.
  // The index checks of getBusArrangement and getBusInfo rest on these counts.
  int32 getBusCount(MediaType type, BusDirection dir) override { return type != kAudio ? 0 : dir == kInput ? 2 : 1; }
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override {
    if (type != kAudio || index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.direction = dir;
    bus.channelCount = 1;
    bus.busType = index == 0 ? kMain : kAux;
    // The sidechain is not flagged active by default, which gives the tests a bus that must be
    // described in process without buffers.
    bus.flags = index == 0 ? uint32{BusInfo::kDefaultActive} : 0u;
    return kResultOk;
  }
  tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
  tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
  tresult setActive(TBool) override { return kResultOk; }
  tresult setState(IBStream*) override { return kResultOk; }
  tresult getState(IBStream*) override { return kResultOk; }

  // IEditController
  tresult setComponentState(IBStream*) override { return kResultOk; }
  int32 getParameterCount() override { return 2; }
  tresult getParameterInfo(int32 index, ParameterInfo& info) override {
    if (index < 0 || index > 1) return kInvalidArgument;
    // Clearing first leaves the title and units empty and the step count and default value at 0.
    std::memset(&info, 0, sizeof info);
    info.id = index == 0 ? kGainId : kMeterId;
    info.flags = index == 0 ? ParameterInfo::kCanAutomate : ParameterInfo::kIsReadOnly;
    return kResultOk;
  }
  tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
  tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
  // Plain and normalized values are the same here, so tests compare numbers without conversion.
  ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
  ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
  // operator[] inserts a 0 for an id not seen before, so a mere read makes count(id) 1, which
  // matters to a test that checks for a value not yet delivered.
  ParamValue getParamNormalized(ParamID id) override { return controllerValues[id]; }
  tresult setParamNormalized(ParamID id, ParamValue v) override {
    controllerValues[id] = v;
    return kResultOk;
  }
  tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
  IPlugView* createView(FIDString) override { return nullptr; }
};

}  // namespace hosttest
