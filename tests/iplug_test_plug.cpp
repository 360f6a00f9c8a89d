/*
 * Implements a plug-in whose hooks count their calls and keep what they were given, mostly in
 * atomics so that a test can read them from another thread. MakePlug builds it, and the
 * constructor publishes the instance in gLast, where the test fixture picks it up. Saving and the
 * idle step each raise a flag and count a meeting in overlaps, while the editor hooks count calls
 * made without the UI lock. Switches such as failSerialize and refuseOpen make a hook fail on
 * demand.
 */
#include "iplug_test_plug.h"

#include <chrono>
#include <cmath>

namespace testplug {

std::atomic<TestPlug*> gLast{nullptr};

namespace {
iplug::Config makeConfig() {
  iplug::Config c;
  c.nParams = kNumParams;
  c.plugHasUI = true;
  // OnEditorTimer and ConstrainEditorResize repeat this 720 x 440 ratio, so change them together.
  c.plugWidth = 720;
  c.plugHeight = 440;
  return c;
}
}  // namespace

TestPlug::TestPlug(const iplug::InstanceInfo& info) : iplug::IPlugVST3(info, makeConfig()) {
  GetParam(kGain)->InitDouble("Gain", 0.0, -24.0, 24.0, 0.1, "dB");
  GetParam(kLength)->InitDouble("Length", 4.0, 1.0, 10.0, 0.5, "s");
  gLast = this;
}

TestPlug::~TestPlug() {
  // An idle step runs OnIdle, which uses this object's members, so stepping ends before they are
  // destroyed.
  StopIdleTimer();
  TestPlug* self = this;
  // Clears gLast only if it still points here; a newer instance stays published.
  gLast.compare_exchange_strong(self, nullptr);
}

vst3::FUnknown* TestPlug::QueryExtension(const vst3::TUID iid) {
  return vst3::sameUid(iid, ITestTag::iid) ? static_cast<ITestTag*>(&tag_) : nullptr;
}

bool TestPlug::SerializeState(iplug::IByteChunk& chunk) const {
  // Raise the own flag before testing the other side's, as OnIdle does in mirror image: whichever
  // comes second sees the first. The sleep widens the window for a meeting.
  inStateCall = true;
  if (inIdle) ++overlaps;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  bool ok = !failSerialize;
  int32_t e = extra;
  ok = ok && chunk.Put(&kMarker) > 0 && SerializeParams(chunk) && chunk.Put(&e) > 0;
  inStateCall = false;
  return ok;
}

int TestPlug::UnserializeState(const iplug::IByteChunk& chunk, int startPos) {
  ++unserializeCalls;
  vst3::uint32 marker = 0;
  int pos = chunk.Get(&marker, startPos);
  if (pos < 0 || marker != kMarker) return -1;
  pos = UnserializeParams(chunk, pos);
  if (pos < 0) return -1;
  int32_t e = 0;
  int next = chunk.Get(&e, pos);
  // A state that ends after the parameters is still accepted, and extra keeps its value.
  if (next < 0) return pos;
  extra = e;
  return next;
}

void TestPlug::OnIdle() {
  inIdle = true;
  if (inStateCall) ++overlaps;
  idleThread = std::this_thread::get_id();
  ++idleCalls;
  if (int ms = idleSleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  inIdle = false;
}

vst3::tresult TestPlug::setState(vst3::IBStream* state) {
  vst3::tresult r = iplug::IPlugVST3::setState(state);
  SetBypassed(false);
  setParamNormalized(iplug::kBypassParamId, 0.0);
  return r;
}

void TestPlug::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  ++blocks;
  if (nFrames > maxFrames) maxFrames = nFrames;
  bool in2 = IsChannelConnected(iplug::kInput, 1);
  bool out2 = IsChannelConnected(iplug::kOutput, 1);
  sawIn2 = in2;
  sawOut2 = out2;
  double g = std::pow(10.0, GetParam(kGain)->Value() / 20.0);
  for (int i = 0; i < nFrames; ++i) {
    double a = inputs[0][i];
    // A mono input feeds both outputs. Both samples are read before either output is written, so
    // in-place buffers work.
    double b = in2 ? inputs[1][i] : a;
    outputs[0][i] = a * g;
    if (out2) outputs[1][i] = b * g;
  }
}

void* TestPlug::OpenWindow(void* parent) {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  ++opens;
  if (refuseOpen) return nullptr;
  openedIn = parent;
  editorOpen = true;
  return parent;
}

void TestPlug::CloseWindow() {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  // A close after a refused open, or a second close, is not counted.
  if (editorOpen) ++closes;
  editorOpen = false;
}

void TestPlug::OnEditorTimer() {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  editorThread = std::this_thread::get_id();
  ++editorTicks;
  // exchange takes the request, so one setting gives one resize: 1000 asks for 1000 x 611.
  if (int w = resizeOnTick.exchange(0)) EditorResizeFromUI(w, w * 440 / 720);
}

bool TestPlug::OnKeyDown(char16_t key, int keyCode, int modifiers) {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  ++keyDowns;
  lastKey = key;
  lastKeyCode = keyCode;
  lastModifiers = modifiers;
  return key == u'x';
}

bool TestPlug::OnKeyUp(char16_t key, int, int) {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  ++keyUps;
  return key == u'x';
}

void TestPlug::OnEditorFdReady() {
  if (!HoldsUILock()) ++unlockedEditorCalls;
  ++fdReadies;
}

bool TestPlug::ConstrainEditorResize(int& w, int& h) const {
  // The height follows from the width alone: 50 x 50 becomes 400 x 244 and returns false, as the
  // proposal was changed.
  const int cw = w < 400 ? 400 : w;
  const int ch = cw * 440 / 720;
  const bool ok = cw == w && ch == h;
  w = cw;
  h = ch;
  return ok;
}

void TestPlug::OnReset() {
  ++resets;
  sampleRateAtReset = GetSampleRate();
}

}  // namespace testplug

namespace iplug {

const PlugClassInfo& GetPlugClassInfo() {
  static const PlugClassInfo info = [] {
    PlugClassInfo c;
    c.vendor = "OrvoAudio";
    c.factoryFlags = vst3::PFactoryInfo::kUnicode;
    c.classId = vst3::makeUid(0x1B2C3D4E, 0x00DE4F4E, vst3::fourCC('O', 'r', 'v', 'o'), vst3::fourCC('T', 'e', 's', 't'));
    c.name = "IplugTestPlug";
    c.classFlags = vst3::kSimpleModeSupported;
    c.subCategories = "Fx|Tools";
    c.version = "1.0.0";
    c.sdkVersion = "VST 3.8.1";
    return c;
  }();
  return info;
}

IPlugVST3* MakePlug(const InstanceInfo& info) { return new testplug::TestPlug(info); }

}  // namespace iplug
