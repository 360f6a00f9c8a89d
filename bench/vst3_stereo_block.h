// Stereo host buffers of up to a number of frames, and one VST 3 process()
// call over them with the least a host passes (no process context), so a
// benchmark's figures are the plug-in's and not our host's bookkeeping.
#pragma once

#include <vector>

#include "vst3host/vst3host.h"

struct Vst3StereoBlock {
  Vst3StereoBlock(int frames, bool is64) : is64(is64) {
    for (int c = 0; c < 2; ++c) {
      in64[c].assign(frames, 0.0);
      out64[c].assign(frames, 0.0);
      in32[c].assign(frames, 0.0f);
      out32[c].assign(frames, 0.0f);
    }
  }
  void process(vst3::IAudioProcessor* processor, int frames, vst3::IParameterChanges* changes) {
    double* in64p[2] = {in64[0].data(), in64[1].data()};
    double* out64p[2] = {out64[0].data(), out64[1].data()};
    float* in32p[2] = {in32[0].data(), in32[1].data()};
    float* out32p[2] = {out32[0].data(), out32[1].data()};
    vst3::AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 2;
    if (is64) {
      in.channelBuffers64 = in64p;
      out.channelBuffers64 = out64p;
    } else {
      in.channelBuffers32 = in32p;
      out.channelBuffers32 = out32p;
    }
    vst3::ProcessData d{};
    d.processMode = vst3::kRealtime;
    d.symbolicSampleSize = is64 ? vst3::kSample64 : vst3::kSample32;
    d.numSamples = frames;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &in;
    d.outputs = &out;
    d.inputParameterChanges = changes;
    processor->process(d);
  }

  bool is64;
  std::vector<double> in64[2], out64[2];
  std::vector<float> in32[2], out32[2];
};
