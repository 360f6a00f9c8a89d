// A tiny plug-in on the iplug framework, for the framework's own tests only:
// two parameters, a gain, a small saved state and counters of every hook.
#pragma once

#include <atomic>
#include <thread>

#include "iplug/Extension.h"
#include "iplug/IPlugVST3.h"
#include "iplug/PlugEntry.h"

namespace testplug {

enum { kGain = 0, kLength = 1, kNumParams = 2 };
inline constexpr vst3::uint32 kMarker = 0x54504C47;  // 'TPLG'

// An interface of the test plug-in's own, which the framework does not know.
class ITestTag : public vst3::FUnknown {
 public:
  virtual vst3::int32 tag() = 0;
  static constexpr vst3::Uid iid = vst3::makeUid(0x7E57A6A6, 0x11224433, 0x55667788, 0x99AABBCC);
};

class TestPlug : public iplug::IPlugVST3 {
 public:
  explicit TestPlug(const iplug::InstanceInfo& info);
  ~TestPlug() override;

  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  void OnIdle() override;
  vst3::tresult setState(vst3::IBStream* state) override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void OnReset() override;
  void OnRestoreState() override { ++restores; }
  // Editor hooks: a window-free stand-in that records what the view does.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  void OnEditorTimer() override;
  void OnEditorFdReady() override;
  int GetEditorFd() const override { return editorFd; }
  // Keys the host passes to the view: recorded; the editor "uses" only 'x'.
  bool OnKeyDown(char16_t key, int keyCode, int modifiers) override;
  bool OnKeyUp(char16_t key, int keyCode, int modifiers) override;
  // Width at least 400 points, height in the 720 x 440 aspect.
  bool ConstrainEditorResize(int& w, int& h) const override;
  // ITestTag, answering `extra`.
  vst3::FUnknown* QueryExtension(const vst3::TUID iid) override;

  std::atomic<int> extra{0};         // saved with the state
  std::atomic<bool> failSerialize{false};
  std::atomic<int> unserializeCalls{0};
  std::atomic<int> restores{0};
  std::atomic<int> resets{0};
  std::atomic<int> idleCalls{0};
  std::atomic<int> idleSleepMs{0};
  std::atomic<std::thread::id> idleThread{};
  mutable std::atomic<int> overlaps{0};  // idle step met a state call in progress
  mutable std::atomic<bool> inStateCall{false};
  std::atomic<bool> inIdle{false};
  std::atomic<int> maxFrames{0};
  std::atomic<int> blocks{0};
  std::atomic<bool> sawIn2{false}, sawOut2{false};
  std::atomic<double> sampleRateAtReset{-1};

  std::atomic<bool> refuseOpen{false};     // OpenWindow returns null
  std::atomic<int> editorFd{-1};           // what GetEditorFd reports
  std::atomic<int> resizeOnTick{0};        // a tick asks for this width (points) when set
  std::atomic<int> opens{0}, closes{0}, editorTicks{0}, fdReadies{0};
  std::atomic<void*> openedIn{nullptr};
  std::atomic<int> unlockedEditorCalls{0};  // editor hooks called without the UI lock
  std::atomic<int> keyDowns{0}, keyUps{0};
  std::atomic<int> lastKey{0}, lastKeyCode{0}, lastModifiers{0};
  std::atomic<std::thread::id> editorThread{};
  bool editorOpen = false;  // under the UI lock

 private:
  struct Tag final : iplug::Extension<ITestTag> {
    explicit Tag(TestPlug& p) : Extension(p), plug(p) {}
    vst3::int32 tag() override { return plug.extra; }
    TestPlug& plug;
  };
  Tag tag_{*this};
};

// The most recently built instance (the tests run one at a time).
extern std::atomic<TestPlug*> gLast;

}  // namespace testplug
