// The framework through its VST 3 face, with the test plug-in linked in:
// factory, interfaces and reference counts, buses and audio in 32 and 64 bit,
// automation, bypass, state framing, the controller side, channel context and
// the idle drivers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "iplug/detail/idle_driver.h"
#include "vst3host/attribute_list.h"
#include "vst3host/component_handler.h"
#include "vst3host/host_context.h"
#include "vst3host/memory_stream.h"
#include "vst3host/param_changes.h"
#include "iplug_test_instance.h"

using namespace vst3;
using testplug::gLast;
using testplug::Instance;
using testplug::eventually;
using testplug::HandPace;
using testplug::threadIdleSteps;
using testplug::TestPlug;

namespace {

iplug::detail::IdleDriver& driver() { return iplug::detail::IdleDriver::instance(); }

// Runs one host block of `frames` with the given input channels and `nOut`
// output channels, in the sample type S.
template <class S>
std::vector<std::vector<S>> runBlock(IAudioProcessor* proc, const std::vector<std::vector<S>>& in, int nOut,
                                     int frames, IParameterChanges* changes = nullptr) {
  std::vector<std::vector<S>> inCopy = in;
  std::vector<std::vector<S>> out(static_cast<size_t>(nOut), std::vector<S>(static_cast<size_t>(frames), S(-99)));
  std::vector<S*> inPtr, outPtr;
  for (auto& c : inCopy) inPtr.push_back(c.data());
  for (auto& c : out) outPtr.push_back(c.data());
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = int32(inPtr.size());
  outBus.numChannels = nOut;
  if constexpr (sizeof(S) == 8) {
    inBus.channelBuffers64 = inPtr.data();
    outBus.channelBuffers64 = outPtr.data();
  } else {
    inBus.channelBuffers32 = inPtr.data();
    outBus.channelBuffers32 = outPtr.data();
  }
  ProcessData d{};
  d.processMode = kRealtime;
  d.symbolicSampleSize = sizeof(S) == 8 ? kSample64 : kSample32;
  d.numSamples = frames;
  d.numInputs = in.empty() ? 0 : 1;
  d.numOutputs = 1;
  d.inputs = in.empty() ? nullptr : &inBus;
  d.outputs = &outBus;
  d.inputParameterChanges = changes;
  EXPECT_EQ(proc->process(d), kResultOk);
  return out;
}

template <class S>
std::vector<S> ramp(int frames, double scale) {
  std::vector<S> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[size_t(i)] = S(scale * std::sin(0.01 * (i + 1)));
  return v;
}


}  // namespace

// ---- factory and interfaces ---------------------------------------------------

TEST(IplugFactory, ReportsTheOneClass) {
  auto f = Ptr<IPluginFactory>::adopt(GetPluginFactory());
  auto again = Ptr<IPluginFactory>::adopt(GetPluginFactory());
  EXPECT_EQ(f.get(), again.get());
  PFactoryInfo fi{};
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "OrvoAudio");
  EXPECT_STREQ(fi.url, "");
  EXPECT_EQ(fi.flags, 16);
  EXPECT_EQ(f->countClasses(), 1);

  auto f3 = queryInterface<IPluginFactory3>(f.get());
  ASSERT_TRUE(f3);
  PClassInfo2 ci{};
  ASSERT_EQ(f3->getClassInfo2(0, &ci), kResultOk);
  EXPECT_EQ(0, std::memcmp(ci.cid, iplug::GetPlugClassInfo().classId.bytes, 16));
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "IplugTestPlug");
  EXPECT_EQ(ci.classFlags, 2u);
  EXPECT_STREQ(ci.subCategories, "Fx|Tools");
  EXPECT_STREQ(ci.vendor, "");
  EXPECT_STREQ(ci.version, "1.0.0");
  EXPECT_STREQ(ci.sdkVersion, "VST 3.8.1");
  PClassInfoW wi{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &wi), kResultOk);
  EXPECT_EQ(toUtf8(wi.name, 64), "IplugTestPlug");
  EXPECT_EQ(toUtf8(wi.sdkVersion, 64), "VST 3.8.1");
  EXPECT_EQ(wi.classFlags, 2u);
  PClassInfo c1{};
  EXPECT_EQ(f->getClassInfo(1, &c1), kInvalidArgument);

  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->createInstance(IComponent::iid.data(), IComponent::iid.data(), &obj), kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  // An interface the instance lacks: no object, nothing left alive.
  EXPECT_EQ(f->createInstance(iplug::GetPlugClassInfo().classId.data(), IConnectionPoint::iid.data(), &obj),
            kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(gLast.load(), nullptr);
}

TEST(IplugFactory, NoIdleThreadBeforeAnInstanceAndNoneAfterTheLast) {
  HandPace pace;  // a round runs only on a thread that exists
  EXPECT_FALSE(driver().stepRounds(1));
  {
    Instance a;
    Instance b;
    EXPECT_TRUE(driver().stepRounds(1));
  }
  EXPECT_FALSE(driver().stepRounds(1));
}

TEST(IplugInstance, EveryFaceAnswersForTheSameObject) {
  Instance in;
  const Uid faces[] = {FUnknown::iid, IPluginBase::iid, IComponent::iid, IAudioProcessor::iid,
                       IEditController::iid, IInfoListener::iid, IProcessContextRequirements::iid};
  for (const Uid& from : faces) {
    void* fromObj = nullptr;
    ASSERT_EQ(in.comp()->queryInterface(from.data(), &fromObj), kResultOk);
    auto* unk = static_cast<FUnknown*>(fromObj);
    for (const Uid& to : faces) {
      void* obj = nullptr;
      ASSERT_EQ(unk->queryInterface(to.data(), &obj), kResultOk);
      static_cast<FUnknown*>(obj)->release();
    }
    // Every face leads back to the same component.
    auto c = queryInterface<IComponent>(unk);
    EXPECT_EQ(c.get(), in.comp());
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unk->queryInterface(IConnectionPoint::iid.data(), &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    unk->release();
  }
  auto req = queryInterface<IProcessContextRequirements>(in.comp());
  EXPECT_EQ(req->getProcessContextRequirements(), 0u);
  TUID cid;
  EXPECT_NE(in.comp()->getControllerClassId(cid), kResultOk);  // single component
}

TEST(IplugInstance, LastReleaseOfAnyFaceDestroysIt) {
  auto in = std::make_unique<Instance>();
  TestPlug* plug = gLast;
  ASSERT_NE(plug, nullptr);
  IAudioProcessor* p = in->proc();
  p->addRef();
  in.reset();  // the host terminates it and lets go of every face
  EXPECT_EQ(gLast.load(), plug);  // the processor still holds it
  EXPECT_EQ(p->addRef(), 2u);
  EXPECT_EQ(p->release(), 1u);
  EXPECT_EQ(p->release(), 0u);
  EXPECT_EQ(gLast.load(), nullptr);
}

TEST(IplugInstance, AnInterfaceOfThePlugInsOwnIsOneMoreFace) {
  auto in = std::make_unique<Instance>();
  in->plug->extra = 42;
  for (FUnknown* face : {static_cast<FUnknown*>(in->comp()), static_cast<FUnknown*>(in->proc()),
                         static_cast<FUnknown*>(in->ctrl())}) {
    auto tag = queryInterface<testplug::ITestTag>(face);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->tag(), 42);
    EXPECT_EQ(queryInterface<IComponent>(tag.get()).get(), in->comp());
  }
  // Held alone, it keeps the instance alive; its last release destroys it.
  TestPlug* plug = gLast;
  testplug::ITestTag* tag = queryInterface<testplug::ITestTag>(in->comp()).detach();
  in.reset();  // the host terminates it and lets go of every face
  EXPECT_EQ(gLast.load(), plug);
  EXPECT_EQ(tag->tag(), 42);
  EXPECT_EQ(tag->release(), 0u);
  EXPECT_EQ(gLast.load(), nullptr);
}

// ---- buses and audio -----------------------------------------------------------

TEST(IplugAudio, BusesAreOneMainStereoPairAndAcceptOnlyOneToOneOrTwoToTwo) {
  Instance in;
  EXPECT_EQ(in.comp()->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(in.comp()->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(in.comp()->getBusCount(kEvent, kInput), 0);
  BusInfo bi{};
  ASSERT_EQ(in.comp()->getBusInfo(kAudio, kOutput, 0, bi), kResultOk);
  EXPECT_EQ(bi.channelCount, 2);
  EXPECT_EQ(bi.busType, kMain);
  EXPECT_EQ(bi.flags, uint32(BusInfo::kDefaultActive));
  EXPECT_EQ(in.comp()->getBusInfo(kAudio, kOutput, 1, bi), kInvalidArgument);

  using namespace SpeakerArr;
  struct Case {
    SpeakerArrangement in, out;
    tresult result;
    int channelsAfter;
  } cases[] = {
      {kMono, kMono, kResultTrue, 1},       {kStereo, kStereo, kResultTrue, 2},
      {kStereo, kMono, kResultFalse, 2},    {kMono, kStereo, kResultFalse, 2},
      {kSpeakerL | kSpeakerR | kSpeakerM, kSpeakerL | kSpeakerR | kSpeakerM, kResultFalse, 2},
  };
  for (const auto& c : cases) {
    SpeakerArrangement s = kStereo;
    in.proc()->setBusArrangements(&s, 1, &s, 1);
    SpeakerArrangement i = c.in, o = c.out;
    EXPECT_EQ(in.proc()->setBusArrangements(&i, 1, &o, 1), c.result);
    SpeakerArrangement got = 0;
    in.proc()->getBusArrangement(kOutput, 0, got);
    EXPECT_EQ(SpeakerArr::channelCount(got), c.channelsAfter);
    ASSERT_EQ(in.comp()->getBusInfo(kAudio, kInput, 0, bi), kResultOk);
    EXPECT_EQ(bi.channelCount, c.channelsAfter);
  }
  SpeakerArrangement two[2] = {kStereo, kStereo};
  EXPECT_EQ(in.proc()->setBusArrangements(two, 2, two, 1), kResultFalse);
  EXPECT_EQ(in.proc()->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(in.proc()->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_EQ(in.proc()->canProcessSampleSize(7), kResultFalse);
  EXPECT_EQ(in.proc()->getLatencySamples(), 0u);
  EXPECT_EQ(in.proc()->getTailSamples(), 0u);
}

// Channel layouts as hosts really pass them, in both sample sizes: every
// output channel the host passed carries the right signal.
template <class S>
void checkLayouts() {
  Instance in;
  in.setup(256, sizeof(S) == 8 ? kSample64 : kSample32);
  in.setGainDb(6.0);
  const double g = std::pow(10.0, 6.0 / 20.0);
  const int n = 100;
  auto a = ramp<S>(n, 0.5), b = ramp<S>(n, -0.25);
  struct Case {
    int nIn, nOut;
    bool in2, out2;
  } cases[] = {{1, 1, false, false}, {2, 2, true, true}, {1, 2, false, true}, {2, 1, true, false},
               {0, 2, false, true},  {2, 3, true, true}};
  for (const auto& c : cases) {
    std::vector<std::vector<S>> ins;
    if (c.nIn >= 1) ins.push_back(a);
    if (c.nIn >= 2) ins.push_back(b);
    auto out = runBlock<S>(in.proc(), ins, c.nOut, n);
    SCOPED_TRACE(testing::Message() << c.nIn << " in, " << c.nOut << " out");
    EXPECT_EQ(in.plug->sawIn2.load(), c.in2);
    EXPECT_EQ(in.plug->sawOut2.load(), c.out2);
    EXPECT_EQ(in.plug->IsChannelConnected(iplug::kInput, 0), c.nIn >= 1);
    EXPECT_EQ(in.plug->IsChannelConnected(iplug::kOutput, 0), true);
    const double tol = sizeof(S) == 8 ? 1e-12 : 1e-6;
    for (int i = 0; i < n; ++i) {
      double x0 = c.nIn >= 1 ? double(a[size_t(i)]) : 0.0;
      double x1 = c.nIn >= 2 ? double(b[size_t(i)]) : x0;
      EXPECT_NEAR(double(out[0][size_t(i)]), x0 * g, tol);
      if (c.nOut >= 2) {
        EXPECT_NEAR(double(out[1][size_t(i)]), x1 * g, tol);
      }
      if (c.nOut >= 3) {
        EXPECT_EQ(out[2][size_t(i)], S(0));
      }
    }
  }
}

TEST(IplugAudio, ChannelLayouts64) { checkLayouts<double>(); }
TEST(IplugAudio, ChannelLayouts32) { checkLayouts<float>(); }

TEST(IplugAudio, Float32AndFloat64GiveTheSameGain) {
  Instance in;
  in.setup(128);
  in.setGainDb(-7.3);
  auto a64 = ramp<double>(128, 0.7);
  std::vector<float> a32(a64.begin(), a64.end());
  auto o64 = runBlock<double>(in.proc(), {a64, a64}, 2, 128);
  auto o32 = runBlock<float>(in.proc(), {a32, a32}, 2, 128);
  for (int i = 0; i < 128; ++i) EXPECT_NEAR(o64[1][size_t(i)], double(o32[1][size_t(i)]), 1e-6);
}

TEST(IplugAudio, HostBlocksLargerThanTheSetUpAreProcessedInPieces) {
  for (int32 size : {kSample32, kSample64}) {
    Instance in;
    in.setup(64, size);
    in.setGainDb(-6.0);
    const double g = std::pow(10.0, -6.0 / 20.0);
    auto a = ramp<double>(1000, 0.9);
    if (size == kSample64) {
      auto out = runBlock<double>(in.proc(), {a}, 2, 1000);
      for (int i = 0; i < 1000; ++i) ASSERT_NEAR(out[1][size_t(i)], a[size_t(i)] * g, 1e-12) << i;
    } else {
      std::vector<float> f(a.begin(), a.end());
      auto out = runBlock<float>(in.proc(), {f}, 2, 1000);
      for (int i = 0; i < 1000; ++i) ASSERT_NEAR(out[1][size_t(i)], f[size_t(i)] * g, 1e-6) << i;
    }
    EXPECT_LE(in.plug->maxFrames.load(), 64);
  }
}

TEST(IplugAudio, InPlaceMonoToStereoReadsTheInputBeforeItIsOverwritten) {
  Instance in;
  in.setup(64);
  in.setGainDb(6.0);
  const double g = std::pow(10.0, 6.0 / 20.0);
  auto a = ramp<double>(64, 0.5);
  std::vector<double> ch0 = a, ch1(64, 0.0);
  double* inPtr[1] = {ch0.data()};
  double* outPtr[2] = {ch0.data(), ch1.data()};  // output 0 is the input buffer
  AudioBusBuffers ib{}, ob{};
  ib.numChannels = 1;
  ib.channelBuffers64 = inPtr;
  ob.numChannels = 2;
  ob.channelBuffers64 = outPtr;
  ProcessData d{};
  d.symbolicSampleSize = kSample64;
  d.numSamples = 64;
  d.numInputs = d.numOutputs = 1;
  d.inputs = &ib;
  d.outputs = &ob;
  ASSERT_EQ(in.proc()->process(d), kResultOk);
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(ch0[size_t(i)], a[size_t(i)] * g, 1e-12);
    EXPECT_NEAR(ch1[size_t(i)], a[size_t(i)] * g, 1e-12);
  }
}

TEST(IplugAudio, InactiveInputBusFeedsSilenceAndZeroFramesStillReachTheBlock) {
  Instance in;
  in.setup(64);
  in.comp()->activateBus(kAudio, kInput, 0, 0);
  auto out = runBlock<double>(in.proc(), {ramp<double>(32, 1.0)}, 2, 32);
  for (double v : out[0]) EXPECT_EQ(v, 0.0);
  EXPECT_FALSE(in.plug->IsChannelConnected(iplug::kInput, 0));
  in.comp()->activateBus(kAudio, kInput, 0, 1);
  int blocks = in.plug->blocks;
  vst3host::ParameterChanges pc;
  pc.add(testplug::kGain, 0, 1.0);
  runBlock<double>(in.proc(), {}, 2, 0, &pc);
  EXPECT_EQ(in.plug->blocks.load(), blocks + 1);
  EXPECT_EQ(in.plug->GetParam(testplug::kGain)->Value(), 24.0);
}

TEST(IplugAudio, AutomationAppliesTheLastPointBeforeTheBlockAndBypassPassesThrough) {
  Instance in;
  in.setup(64);
  vst3host::ParameterChanges pc;
  auto* p = in.plug->GetParam(testplug::kGain);
  pc.add(testplug::kGain, 0, 0.0);
  pc.add(testplug::kGain, 10, 0.9);
  pc.add(testplug::kGain, 40, p->ToNormalized(-12.0));
  pc.add(99, 0, 0.5);  // unknown: ignored
  auto a = ramp<double>(64, 0.5);
  auto out = runBlock<double>(in.proc(), {a, a}, 2, 64, &pc);
  EXPECT_EQ(p->Value(), -12.0);
  EXPECT_NEAR(out[0][0], a[0] * std::pow(10.0, -0.6), 1e-12);

  vst3host::ParameterChanges bypassOn;
  bypassOn.add(iplug::kBypassParamId, 0, 1.0);
  out = runBlock<double>(in.proc(), {a}, 2, 64, &bypassOn);
  EXPECT_TRUE(in.plug->GetBypassed());
  EXPECT_EQ(in.ctrl()->getParamNormalized(iplug::kBypassParamId), 1.0);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(out[0][size_t(i)], a[size_t(i)]);
    EXPECT_EQ(out[1][size_t(i)], a[size_t(i)]);
  }
}

TEST(IplugAudio, ResetFollowsSetUpAndSwitchOff) {
  Instance in;
  EXPECT_EQ(in.plug->GetSampleRate(), 0.0);
  in.setup(512, kSample32, 44100);
  EXPECT_EQ(in.plug->resets.load(), 1);
  EXPECT_EQ(in.plug->sampleRateAtReset.load(), 44100.0);
  EXPECT_EQ(in.plug->GetBlockSize(), 512);
  in.proc()->setProcessing(0);
  EXPECT_EQ(in.plug->resets.load(), 2);
}

// The host reconfigures from another thread while blocks run: no block may see
// half-changed buffers. Each block is either processed whole or silent.
TEST(IplugAudio, ReconfigurationWhileProcessingIsSafe) {
  Instance in;
  in.setup(256);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread audio([&] {
    auto a = ramp<double>(300, 0.5);
    while (!stop) {
      auto out = runBlock<double>(in.proc(), {a, a}, 2, 300);
      for (int i = 0; i < 300; ++i)
        if (out[1][size_t(i)] != a[size_t(i)] && out[1][size_t(i)] != 0.0) ++bad;
    }
  });
  for (int k = 0; k < 200; ++k) {
    ProcessSetup s{kRealtime, kSample64, 16 + (k * 37) % 700, 48000};
    in.proc()->setupProcessing(s);
    in.comp()->setActive(k % 2);
    SpeakerArrangement arr = k % 3 ? SpeakerArr::kStereo : SpeakerArr::kMono;
    in.proc()->setBusArrangements(&arr, 1, &arr, 1);
  }
  stop = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---- state ------------------------------------------------------------------------

TEST(IplugState, ComponentStateIsTheChunkThenTheBypassWord) {
  Instance in;
  in.plug->GetParam(testplug::kGain)->Set(-3.5);
  in.plug->extra = 77;
  in.plug->SetBypassed(true);
  vst3host::MemoryStream s;
  ASSERT_EQ(in.comp()->getState(&s), kResultOk);
  const auto& bytes = s.bytes();
  ASSERT_EQ(bytes.size(), 4u + 16u + 4u + 4u);
  uint32 marker;
  double gain, length;
  int32 extra, bypass;
  std::memcpy(&marker, bytes.data(), 4);
  std::memcpy(&gain, bytes.data() + 4, 8);
  std::memcpy(&length, bytes.data() + 12, 8);
  std::memcpy(&extra, bytes.data() + 20, 4);
  std::memcpy(&bypass, bytes.data() + 24, 4);
  EXPECT_EQ(marker, testplug::kMarker);
  EXPECT_EQ(gain, -3.5);
  EXPECT_EQ(length, 4.0);
  EXPECT_EQ(extra, 77);
  EXPECT_EQ(bypass, 1);

  // A failing SerializeState writes nothing.
  in.plug->failSerialize = true;
  vst3host::MemoryStream empty;
  EXPECT_NE(in.comp()->getState(&empty), kResultOk);
  EXPECT_TRUE(empty.bytes().empty());
}

TEST(IplugState, SetStateRestoresOnceAndTheOverrideClearsBypass) {
  Instance a;
  a.plug->GetParam(testplug::kGain)->Set(5.5);
  a.plug->extra = 12;
  a.plug->SetBypassed(true);
  vst3host::MemoryStream saved;
  ASSERT_EQ(a.comp()->getState(&saved), kResultOk);
  const std::vector<unsigned char> savedBytes = saved.bytes();

  Instance b;
  // Odd host streams: one byte per read, and state that starts after other
  // bytes in the stream.
  std::vector<unsigned char> shifted(savedBytes.size() + 3, 'x');
  for (size_t i = 0; i < savedBytes.size(); ++i) shifted[i + 3] = savedBytes[i];
  vst3host::MemoryStream s(shifted);
  s.seek(3, IBStream::kIBSeekSet, nullptr);
  s.limitReadSize(1);
  ASSERT_EQ(b.comp()->setState(&s), kResultOk);
  EXPECT_EQ(b.plug->GetParam(testplug::kGain)->Value(), 5.5);
  EXPECT_EQ(b.plug->extra.load(), 12);
  EXPECT_EQ(b.plug->restores.load(), 1);  // the bypass word was found
  EXPECT_FALSE(b.plug->GetBypassed());
  EXPECT_EQ(b.ctrl()->getParamNormalized(iplug::kBypassParamId), 0.0);

  // The controller side of a restore (what hosts do next) restores nothing.
  saved.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(b.ctrl()->setComponentState(&saved), kResultOk);
  saved.seek(0, IBStream::kIBSeekSet, nullptr);
  EXPECT_EQ(b.ctrl()->setState(&saved), kResultOk);
  EXPECT_EQ(b.plug->unserializeCalls.load(), 1);
  vst3host::MemoryStream ctrlState;
  EXPECT_EQ(b.ctrl()->getState(&ctrlState), kResultOk);
  EXPECT_TRUE(ctrlState.bytes().empty());

  // A chunk the plug-in refuses changes nothing and reports failure.
  vst3host::MemoryStream junk(std::vector<unsigned char>(28, 'j'));
  b.plug->GetParam(testplug::kGain)->Set(1.0);
  EXPECT_EQ(b.comp()->setState(&junk), kResultFalse);
  EXPECT_EQ(b.plug->GetParam(testplug::kGain)->Value(), 1.0);
  EXPECT_EQ(b.plug->restores.load(), 1);

  // Without the bypass word the state still applies, with no restore notice.
  vst3host::MemoryStream cut(std::vector<unsigned char>(savedBytes.begin(), savedBytes.end() - 4));
  EXPECT_EQ(b.comp()->setState(&cut), kResultOk);
  EXPECT_EQ(b.plug->GetParam(testplug::kGain)->Value(), 5.5);
  EXPECT_EQ(b.plug->restores.load(), 1);
}

// ---- controller ---------------------------------------------------------------------

TEST(IplugController, ParameterInfoAndTextRoundTrips) {
  Instance in;
  ASSERT_EQ(in.ctrl()->getParameterCount(), 3);
  ParameterInfo pi{};
  ASSERT_EQ(in.ctrl()->getParameterInfo(0, pi), kResultOk);
  EXPECT_EQ(pi.id, 0u);
  EXPECT_EQ(toUtf8(pi.title, 128), "Gain");
  EXPECT_EQ(toUtf8(pi.units, 128), "dB");
  EXPECT_EQ(pi.stepCount, 0);
  EXPECT_DOUBLE_EQ(pi.defaultNormalizedValue, 0.5);
  EXPECT_EQ(pi.flags, int32(ParameterInfo::kCanAutomate));
  ASSERT_EQ(in.ctrl()->getParameterInfo(2, pi), kResultOk);
  EXPECT_EQ(pi.id, iplug::kBypassParamId);
  EXPECT_EQ(toUtf8(pi.title, 128), "Bypass");
  EXPECT_EQ(pi.stepCount, 1);
  EXPECT_EQ(pi.defaultNormalizedValue, 0.0);
  EXPECT_EQ(pi.flags, int32(ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList));
  EXPECT_EQ(in.ctrl()->getParameterInfo(3, pi), kInvalidArgument);
  EXPECT_EQ(in.ctrl()->getParameterInfo(-1, pi), kInvalidArgument);

  struct Case {
    ParamID id;
    double plain;
    const char* text;
  } cases[] = {{0, -3.5, "-3.5"}, {0, 24, "24.0"}, {0, 0, "0.0"}, {1, 4, "4.0"}, {1, 10, "10.0"}};
  for (const auto& c : cases) {
    double n = in.ctrl()->plainParamToNormalized(c.id, c.plain);
    EXPECT_DOUBLE_EQ(in.ctrl()->normalizedParamToPlain(c.id, n), c.plain);
    String128 s;
    ASSERT_EQ(in.ctrl()->getParamStringByValue(c.id, n, s), kResultOk);
    EXPECT_EQ(toUtf8(s, 128), c.text);
    double back = -1;
    ASSERT_EQ(in.ctrl()->getParamValueByString(c.id, s, back), kResultOk);
    EXPECT_DOUBLE_EQ(back, n);
  }
  String128 s;
  in.ctrl()->getParamStringByValue(iplug::kBypassParamId, 0.0, s);
  EXPECT_EQ(toUtf8(s, 128), "off");
  in.ctrl()->getParamStringByValue(iplug::kBypassParamId, 1.0, s);
  EXPECT_EQ(toUtf8(s, 128), "on");
  double v = -1;
  toUtf16("on", s, 128);
  EXPECT_EQ(in.ctrl()->getParamValueByString(iplug::kBypassParamId, s, v), kResultOk);
  EXPECT_EQ(v, 1.0);
  toUtf16("loud", s, 128);
  EXPECT_EQ(in.ctrl()->getParamValueByString(0, s, v), kResultFalse);
  EXPECT_EQ(in.ctrl()->getParamStringByValue(7, 0.5, s), kInvalidArgument);
  EXPECT_EQ(in.ctrl()->setParamNormalized(7, 0.5), kInvalidArgument);

  EXPECT_EQ(in.ctrl()->setParamNormalized(0, 0.75), kResultOk);
  EXPECT_EQ(in.plug->GetParam(0)->Value(), 12.0);
  EXPECT_DOUBLE_EQ(in.ctrl()->getParamNormalized(0), 0.75);
}

TEST(IplugController, EditsReachTheHostThroughItsHandler) {
  Instance in;
  // Without a handler nothing is sent and nothing breaks.
  in.plug->BeginInformHostOfParamChange(0);
  in.plug->SendParameterValueFromUI(0, 0.25);
  in.plug->EndInformHostOfParamChange(0);
  EXPECT_EQ(in.plug->GetParam(0)->Value(), -12.0);

  vst3host::RecordingHandler h;
  ASSERT_EQ(in.ctrl()->setComponentHandler(&h), kResultOk);
  EXPECT_TRUE(in.plug->HasComponentHandler());
  in.plug->BeginInformHostOfParamChange(1);
  in.plug->SendParameterValueFromUI(1, 1.0);
  in.plug->EndInformHostOfParamChange(1);
  in.plug->BeginInformHostOfParamChange(9);  // no such parameter
  const auto ev = h.events();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, vst3host::HandlerEvent::BeginEdit);
  EXPECT_EQ(ev[1].kind, vst3host::HandlerEvent::PerformEdit);
  EXPECT_EQ(ev[1].value, 1.0);
  EXPECT_EQ(ev[2].kind, vst3host::HandlerEvent::EndEdit);
  for (const auto& e : ev) EXPECT_EQ(e.id, 1u);
  EXPECT_EQ(in.plug->GetParam(1)->Value(), 10.0);
  in.ctrl()->setComponentHandler(nullptr);
  EXPECT_FALSE(in.plug->HasComponentHandler());
}

TEST(IplugController, ChannelContextKeepsTheTrackName) {
  Instance in;
  auto listener = queryInterface<IInfoListener>(in.comp());
  ASSERT_TRUE(listener);
  auto list = vst3host::AttributeList::make();
  list->setString("channel name", u"Bass \u00e9");
  list->setInt("channel name length", 6);
  list->setString("channel uid", u"uid-7");
  list->setInt("channel uid length", 5);
  list->setInt("channel index", 3);
  list->setInt("channel color", 0xFF102030);
  list->setInt("channel index namespace order", 2);
  list->setString("channel index namespace", u"Channel");
  list->setInt("channel plugin location", 1);
  ASSERT_EQ(listener->setChannelContextInfos(list.get()), kResultOk);
  EXPECT_EQ(in.plug->GetTrackName(), "Bass \xC3\xA9");

  // A long name with its length, and one without a length key.
  auto longName = vst3host::AttributeList::make();
  std::u16string n300(300, u'a');
  longName->setString("channel name", n300.c_str());
  longName->setInt("channel name length", 300);
  listener->setChannelContextInfos(longName.get());
  EXPECT_EQ(in.plug->GetTrackName(), std::string(300, 'a'));
  auto noLength = vst3host::AttributeList::make();
  noLength->setString("channel name", u"Drums");
  listener->setChannelContextInfos(noLength.get());
  EXPECT_EQ(in.plug->GetTrackName(), "Drums");
  // A length shorter than the name (Ardour 7.3 sends the uid's length in
  // its place) does not cut the name.
  auto shortLength = vst3host::AttributeList::make();
  shortLength->setString("channel name", u"Tone Lead");
  shortLength->setInt("channel name length", 3);
  listener->setChannelContextInfos(shortLength.get());
  EXPECT_EQ(in.plug->GetTrackName(), "Tone Lead");
  EXPECT_EQ(listener->setChannelContextInfos(nullptr), kInvalidArgument);
}

// ---- idle ----------------------------------------------------------------------------

TEST(IplugIdle, WithoutARunLoopTheFrameworkThreadDrivesIt) {
  HandPace pace;
  Instance in;
  EXPECT_EQ(threadIdleSteps(in, 3), 3);
  EXPECT_NE(in.plug->idleThread.load(), std::this_thread::get_id());
}

TEST(IplugIdle, AHostRunLoopTakesOverAndHandsBackAtTerminate) {
  HandPace pace;
  auto loop = vst3host::HostContext::make(true);
  {
    Instance in(loop.get());
    ASSERT_EQ(loop->timerCount(), 1);
    EXPECT_EQ(loop->firstTimerInterval(), 20u);
    // The thread leaves it alone now: only the run loop ticks.
    EXPECT_EQ(threadIdleSteps(in, 5), 0);
    const int before = in.plug->idleCalls;
    loop->pump(true);
    EXPECT_EQ(in.plug->idleCalls.load(), before + 1);
    EXPECT_EQ(in.plug->idleThread.load(), std::this_thread::get_id());

    in.comp()->terminate();
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(threadIdleSteps(in, 3), 3) << "the thread drives it again";
  }
  EXPECT_EQ(loop->timerCount(), 0);
}

TEST(IplugIdle, TheFactoryContextRunLoopDrivesItFromCreation) {
  HandPace pace;
  auto loop = vst3host::HostContext::make(true);
  auto f3 = queryInterface<IPluginFactory3>(Ptr<IPluginFactory>::adopt(GetPluginFactory()).get());
  ASSERT_EQ(f3->setHostContext(loop->unknown()), kResultOk);
  {
    Instance in;
    EXPECT_EQ(loop->timerCount(), 1);
    EXPECT_EQ(threadIdleSteps(in, 2), 0) << "never the thread's";
    loop->pump(true);
    EXPECT_EQ(in.plug->idleCalls.load(), 1);
  }
  EXPECT_EQ(loop->timerCount(), 0);
  f3->setHostContext(nullptr);
}

// The idle thread's rounds, stepped from another thread as fast as they
// go, against state calls from this one.
TEST(IplugIdle, IdleNeverOverlapsStateCalls) {
  HandPace pace;
  Instance in;
  in.plug->idleSleepMs = 1;
  std::atomic<bool> stop{false};
  std::thread rounds([&] {
    while (!stop) driver().stepRounds(1);
  });
  int saves = 0;
  while ((saves < 50 || in.plug->idleCalls < 20) && saves < 100000) {
    vst3host::MemoryStream s;
    in.comp()->getState(&s);
    ++saves;
  }
  stop = true;
  rounds.join();
  EXPECT_GE(in.plug->idleCalls.load(), 20);
  EXPECT_EQ(in.plug->overlaps.load(), 0);
}

TEST(IplugIdle, DestructionWaitsForARunningIdleStep) {
  HandPace pace;
  auto in = std::make_unique<Instance>();
  in->plug->idleSleepMs = 50;
  std::thread round([] { driver().stepRounds(1); });
  ASSERT_TRUE(eventually([&] { return in->plug->inIdle.load(); }));
  in.reset();  // must wait for the step, then stop the thread
  round.join();
  EXPECT_FALSE(driver().stepRounds(1)) << "no framework thread";
}

TEST(IplugIdle, AViewRunLoopWinsOverTheContextLoopWhileItLasts) {
  auto contextLoop = vst3host::HostContext::make(true);
  auto viewLoop = vst3host::HostContext::make(true);
  Instance in(contextLoop.get());
  ASSERT_EQ(contextLoop->timerCount(), 1);
  driver().setRunLoop(in.plug, iplug::detail::IdleDriver::kViewLoop, viewLoop.get());
  EXPECT_EQ(contextLoop->timerCount(), 0);
  ASSERT_EQ(viewLoop->timerCount(), 1);
  int before = in.plug->idleCalls;
  viewLoop->pump(true);
  EXPECT_EQ(in.plug->idleCalls.load(), before + 1);
  // The view goes: back to the context's loop, never to nothing.
  driver().setRunLoop(in.plug, iplug::detail::IdleDriver::kViewLoop, nullptr);
  EXPECT_EQ(viewLoop->timerCount(), 0);
  EXPECT_EQ(contextLoop->timerCount(), 1);
  contextLoop->pump(true);
  EXPECT_EQ(in.plug->idleCalls.load(), before + 2);
}
