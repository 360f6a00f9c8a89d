// Drives a LevelsInLine instance through the framework's VST 3 processor, in
// process: processing set-up, IAudioProcessor::process with 32- or 64-bit
// host buffers and parameter changes, and state through a memory stream.
// Used by the real-time test, the fuzz target and the benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "plugin/LevelsInLine.h"

namespace plugtest {

// A memory stream as a host hands it to getState / setState.
class MemoryStream : public vst3::IBStream {
 public:
  MemoryStream() = default;
  MemoryStream(const uint8_t* data, size_t size) : bytes(data, data + size) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
    if (vst3::sameUid(iid, vst3::IBStream::iid) || vst3::sameUid(iid, vst3::FUnknown::iid)) {
      *obj = this;
      return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::tresult read(void* buffer, vst3::int32 n, vst3::int32* got) override {
    if (n < 0) return vst3::kInvalidArgument;
    const int64_t left = static_cast<int64_t>(bytes.size()) - pos;
    const int64_t k = n < left ? n : (left > 0 ? left : 0);
    if (k > 0) std::memcpy(buffer, bytes.data() + pos, static_cast<size_t>(k));
    pos += k;
    if (got) *got = static_cast<vst3::int32>(k);
    return vst3::kResultOk;
  }
  vst3::tresult write(void* buffer, vst3::int32 n, vst3::int32* written) override {
    if (n < 0) return vst3::kInvalidArgument;
    const auto* b = static_cast<const uint8_t*>(buffer);
    if (static_cast<size_t>(pos) + n > bytes.size()) bytes.resize(static_cast<size_t>(pos) + n);
    std::memcpy(bytes.data() + pos, b, static_cast<size_t>(n));
    pos += n;
    if (written) *written = n;
    return vst3::kResultOk;
  }
  vst3::tresult seek(vst3::int64 p, vst3::int32 mode, vst3::int64* result) override {
    const int64_t base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? pos : static_cast<int64_t>(bytes.size()));
    const int64_t to = base + p;
    if (to < 0 || to > static_cast<int64_t>(bytes.size())) return vst3::kInvalidArgument;
    pos = to;
    if (result) *result = pos;
    return vst3::kResultOk;
  }
  vst3::tresult tell(vst3::int64* p) override {
    if (p) *p = pos;
    return vst3::kResultOk;
  }

  std::vector<uint8_t> bytes;
  int64_t pos = 0;
};

// One parameter's automation for one block: a single point.
class ParamQueue : public vst3::IParamValueQueue {
 public:
  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::ParamID getParameterId() override { return id; }
  vst3::int32 getPointCount() override { return 1; }
  vst3::tresult getPoint(vst3::int32 index, vst3::int32& offset, vst3::ParamValue& v) override {
    if (index != 0) return vst3::kInvalidArgument;
    offset = 0;
    v = value;
    return vst3::kResultOk;
  }
  vst3::tresult addPoint(vst3::int32, vst3::ParamValue, vst3::int32&) override { return vst3::kResultFalse; }
  vst3::ParamID id = 0;
  double value = 0;
};

// The input parameter changes of one block: zero or one queue.
class ParamChanges : public vst3::IParameterChanges {
 public:
  vst3::tresult queryInterface(const vst3::TUID, void** obj) override {
    *obj = nullptr;
    return vst3::kNoInterface;
  }
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  vst3::int32 getParameterCount() override { return used ? 1 : 0; }
  vst3::IParamValueQueue* getParameterData(vst3::int32 index) override {
    return used && index == 0 ? &queue : nullptr;
  }
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID&, vst3::int32&) override { return nullptr; }
  void set(vst3::ParamID id, double normalized) {
    queue.id = id;
    queue.value = normalized;
    used = true;
  }
  ParamQueue queue;
  bool used = false;
};

// An instance with its framework processor, set up for stereo blocks of up
// to maxFrames at 48 kHz with 32- or 64-bit samples.
class Vst3Driver {
 public:
  Vst3Driver(int maxFrames, bool float64) : float64_(float64) {
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    auto& b = iplug::detail::Binding::of(*plug);
    component = &b.component;
    processor = &b.processor;
    component->initialize(nullptr);
    vst3::ProcessSetup setup{vst3::kRealtime, float64 ? vst3::kSample64 : vst3::kSample32, maxFrames, 48000.0};
    processor->setupProcessing(setup);
    component->setActive(1);
    processor->setProcessing(1);
    for (int c = 0; c < 2; ++c) {
      in64[c].assign(maxFrames, 0.0);
      out64[c].assign(maxFrames, 0.0);
      in32[c].assign(maxFrames, 0.0f);
      out32[c].assign(maxFrames, 0.0f);
      inPtr64[c] = in64[c].data();
      outPtr64[c] = out64[c].data();
      inPtr32[c] = in32[c].data();
      outPtr32[c] = out32[c].data();
    }
  }
  ~Vst3Driver() {
    processor->setProcessing(0);
    component->setActive(0);
    component->terminate();
    delete plug;
  }
  Vst3Driver(const Vst3Driver&) = delete;
  Vst3Driver& operator=(const Vst3Driver&) = delete;

  // One block of `frames` from the host buffers; `changes` may be null.
  vst3::tresult process(int frames, vst3::IParameterChanges* changes = nullptr) {
    vst3::AudioBusBuffers in{};
    vst3::AudioBusBuffers out{};
    in.numChannels = inChannels;
    out.numChannels = outChannels;
    if (float64_) {
      in.channelBuffers64 = inPtr64;
      out.channelBuffers64 = outPtr64;
    } else {
      in.channelBuffers32 = inPtr32;
      out.channelBuffers32 = outPtr32;
    }
    vst3::ProcessData d{};
    d.processMode = vst3::kRealtime;
    d.symbolicSampleSize = float64_ ? vst3::kSample64 : vst3::kSample32;
    d.numSamples = frames;
    d.numInputs = 1;
    d.numOutputs = 1;
    d.inputs = &in;
    d.outputs = &out;
    d.inputParameterChanges = changes;
    return processor->process(d);
  }

  // Restores a saved state (chunk plus bypass word) through the component.
  vst3::tresult setState(const std::vector<uint8_t>& bytes) {
    MemoryStream s(bytes.data(), bytes.size());
    return component->setState(&s);
  }

  std::vector<uint8_t> getState() {
    MemoryStream s;
    component->getState(&s);
    return s.bytes;
  }

  // Channels of the host's buses in the next process call.
  int inChannels = 2;
  int outChannels = 2;
  LevelsInLine* plug = nullptr;
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  std::vector<double> in64[2], out64[2];
  std::vector<float> in32[2], out32[2];
  double* inPtr64[2];
  double* outPtr64[2];
  float* inPtr32[2];
  float* outPtr32[2];

 private:
  bool float64_;
};

}  // namespace plugtest
