// The host library (vst3host) keeps the hosting rules a plug-in may rely on:
// its stream's reads, the arrangement each bus takes, every bus described in
// process, interfaces released in reverse order, editor edits carried to the
// processor and output values back to the controller, and how a track of
// one or two channels is fitted to what an effect takes.
#include <gtest/gtest.h>

#include <thread>

#include "host_fake_effect.h"
#include "vst3host/vst3host.h"

using namespace vst3;
using hosttest::FakeEffect;

namespace {

TEST(HostStream, ShortAndEndReadsSucceedWithTheBytesThereAre) {
  vst3host::MemoryStream s(std::vector<unsigned char>{1, 2, 3, 4, 5});
  unsigned char buf[8] = {};
  int32 got = -1;
  EXPECT_EQ(s.read(buf, 3, &got), kResultOk);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk) << "a read past the end is short, not a failure";
  EXPECT_EQ(got, 2);
  EXPECT_EQ(buf[0], 4);
  EXPECT_EQ(s.read(buf, 8, &got), kResultOk) << "at the end: success with nothing read";
  EXPECT_EQ(got, 0);
  EXPECT_EQ(s.read(nullptr, 4, &got), kInvalidArgument);
  EXPECT_EQ(s.read(buf, -1, &got), kInvalidArgument);

  // Streams that hand out a few bytes per call, and ones that answer a short
  // read with kResultFalse (some hosts' do), stay available to tests.
  vst3host::MemoryStream small(std::vector<unsigned char>{1, 2, 3, 4, 5});
  small.limitReadSize(2);
  EXPECT_EQ(small.read(buf, 5, &got), kResultOk);
  EXPECT_EQ(got, 2);
  small.failShortReads(true);
  EXPECT_EQ(small.read(buf, 5, &got), kResultFalse);
  EXPECT_EQ(got, 2);
}

TEST(HostMailbox, LatestValuePerParameterArrivesOnce) {
  vst3host::ParamMailbox box({9, 3, 5});
  EXPECT_FALSE(box.post(4, 0.5)) << "no slot for an unknown id";
  int calls = 0;
  box.take([&](ParamID, double) { ++calls; });
  EXPECT_EQ(calls, 0);
  box.post(5, 0.1);
  box.post(9, 0.2);
  box.post(5, 0.3);
  std::map<ParamID, double> got;
  box.take([&](ParamID id, double v) { got[id] = v, ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(got, (std::map<ParamID, double>{{5, 0.3}, {9, 0.2}}));
  box.take([&](ParamID, double) { ++calls; });
  EXPECT_EQ(calls, 2);

  // One thread posts, another takes: the last value always arrives.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 1; i <= 20000; ++i) box.post(3, i);
    done = true;
  });
  double last = 0;
  while (!done.load()) box.take([&](ParamID, double v) { last = v; });
  writer.join();
  box.take([&](ParamID, double v) { last = v; });
  EXPECT_EQ(last, 20000);
}

struct Adopted {
  FakeEffect fx;
  vst3::Ptr<vst3host::HostContext> host = vst3host::HostContext::make();
  std::unique_ptr<vst3host::Instance> inst;
  Adopted() {
    std::string error;
    inst = vst3host::Instance::adopt(static_cast<IComponent*>(&fx), *host.get(), error);
  }
};

TEST(HostInstance, EveryBusIsOfferedAndARefusalIsReadBack) {
  Adopted a;
  ASSERT_TRUE(a.inst);
  EXPECT_EQ(a.inst->busCount(kInput), 2);
  EXPECT_EQ(a.inst->busCount(kOutput), 1);
  EXPECT_NE(a.inst->setBusArrangements(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultOk);
  // One entry per bus, the sidechain offered the arrangement it has.
  EXPECT_EQ(a.fx.offeredIns, (std::vector<SpeakerArrangement>{SpeakerArr::kStereo, SpeakerArr::kMono}));
  EXPECT_EQ(a.fx.offeredOuts, (std::vector<SpeakerArrangement>{SpeakerArr::kStereo}));
  // What the plug-in chose is what the host processes with.
  EXPECT_EQ(a.inst->arrangement(kInput), SpeakerArr::kMono);
  EXPECT_EQ(a.inst->channels(kInput), 1);
  EXPECT_EQ(a.inst->channels(kOutput), 1);
  EXPECT_EQ(a.inst->arrangement(kInput, 1), SpeakerArr::kMono);
  EXPECT_EQ(a.inst->arrangement(kInput, 2), SpeakerArr::kEmpty);
}

TEST(HostInstance, ProcessDescribesEveryBusTheInactiveOnesWithoutBuffers) {
  Adopted a;
  ASSERT_TRUE(a.inst);
  a.inst->setBusArrangements(SpeakerArr::kMono, SpeakerArr::kMono);
  ASSERT_EQ(a.inst->setupProcessing(48000, 64, false), kResultOk);
  ASSERT_TRUE(a.inst->start());
  std::vector<float> in(64, 0.5f), out(64);
  const float* ip[1] = {in.data()};
  float* op[1] = {out.data()};
  ASSERT_EQ(a.inst->process(ip, 1, op, 1, 64), kResultOk);
  ASSERT_EQ(a.fx.seenIns.size(), 2u) << "the sidechain bus is described too";
  EXPECT_EQ(a.fx.seenIns[0].channels, 1);
  EXPECT_EQ(a.fx.seenIns[0].nullChannels, std::vector<bool>{false});
  EXPECT_EQ(a.fx.seenIns[1].channels, 1) << "an inactive bus keeps its arrangement's channel count";
  EXPECT_TRUE(a.fx.seenIns[1].pointerArray);
  EXPECT_EQ(a.fx.seenIns[1].nullChannels, std::vector<bool>{true}) << "with no sample buffer";
  ASSERT_EQ(a.fx.seenOuts.size(), 1u);
  EXPECT_EQ(a.fx.seenOuts[0].channels, 1);
}

TEST(HostInstance, EditsReachTheProcessorAndOutputValuesTheController) {
  Adopted a;
  ASSERT_TRUE(a.inst);
  ASSERT_EQ(a.inst->setupProcessing(48000, 64, false), kResultOk);
  ASSERT_TRUE(a.inst->start());
  vst3host::RecordingHandler handler;
  handler.forwardEdits([&](ParamID id, double v) { a.inst->queueEdit(id, v); });
  // As an editor edits: through the component handler only.
  handler.beginEdit(hosttest::kGainId);
  handler.performEdit(hosttest::kGainId, 0.25);
  handler.performEdit(hosttest::kGainId, 0.75);
  handler.endEdit(hosttest::kGainId);
  std::vector<float> in(64, 0.5f), out(64);
  const float* ip[1] = {in.data()};
  float* op[1] = {out.data()};
  // A host's own automation of the block keeps its points beside the edit.
  vst3host::ParameterChanges automation;
  automation.add(42, 10, 0.5);
  ASSERT_EQ(a.inst->process(ip, 1, op, 1, 64, &automation), kResultOk);
  EXPECT_EQ(a.fx.processorValues, (std::map<ParamID, double>{{42, 0.5}, {hosttest::kGainId, 0.75}}));
  a.fx.processorValues.clear();
  ASSERT_EQ(a.inst->process(ip, 1, op, 1, 64), kResultOk);
  EXPECT_TRUE(a.fx.processorValues.empty()) << "an edit is carried once";

  // The processor's output values reach the controller on the caller's (UI) thread.
  a.fx.meterOut = 0.625;
  ASSERT_EQ(a.inst->process(ip, 1, op, 1, 64), kResultOk);
  EXPECT_EQ(a.fx.controllerValues.count(hosttest::kMeterId), 0u);
  EXPECT_EQ(a.inst->deliverOutputChanges(), 1);
  EXPECT_EQ(a.fx.controllerValues[hosttest::kMeterId], 0.625);
  EXPECT_EQ(a.inst->deliverOutputChanges(), 0);
  handler.forwardEdits(nullptr);
}

TEST(HostInstance, TheProcessorIsReleasedBeforeTheComponent) {
  Adopted a;
  ASSERT_TRUE(a.inst);
  a.fx.release();  // the test's own reference: the host's are the last
  a.inst.reset();
  EXPECT_EQ(a.fx.processorRefsWhenComponentWent, 0);
  EXPECT_EQ(a.fx.processor.refs, 0);
}

TEST(HostFit, TracksOfOneOrTwoChannelsThroughWhatTheEffectTook) {
  using vst3host::Fit;
  struct Case {
    int track, in, out;
    Fit::Kind kind;
    int instances, outChannels;
    const char* reason;  // part of it, when refused
  } cases[] = {
      {1, 1, 1, Fit::Direct, 1, 1, ""},
      {2, 2, 2, Fit::Direct, 1, 2, ""},
      {1, 1, 2, Fit::Direct, 1, 2, ""},
      {2, 2, 1, Fit::Direct, 1, 1, ""},
      {1, 2, 2, Fit::MonoToBoth, 1, 2, ""},
      {1, 2, 1, Fit::MonoToBoth, 1, 1, ""},
      {2, 1, 1, Fit::PerChannel, 2, 2, ""},
      {2, 1, 2, Fit::Refused, 0, 0, "mixed"},
      {2, 0, 2, Fit::Refused, 0, 0, "no audio input"},
      {1, 1, 0, Fit::Refused, 0, 0, "no audio output"},
      {2, 6, 6, Fit::Refused, 0, 0, "6-channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.track << " into " << c.in << "/" << c.out);
    const Fit f = vst3host::fitTrack(c.track, c.in, c.out);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.instances, c.instances);
    EXPECT_EQ(f.outChannels, c.outChannels);
    EXPECT_NE(f.reason.find(c.reason), std::string::npos) << f.reason;
    EXPECT_EQ(f.reason.empty(), c.kind != Fit::Refused);
  }
  EXPECT_EQ(vst3host::arrangementName(SpeakerArr::kMono), "mono");
  EXPECT_EQ(vst3host::arrangementName(SpeakerArr::kStereo), "stereo");
  EXPECT_EQ(vst3host::arrangementName(0x3F), "6 channels (0x3f)");
}

}  // namespace
