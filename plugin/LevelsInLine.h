// One LevelsInLine instance: what the host loads on a track. It is at once
// the VST 3 component, controller and processor (through iplug::IPlugVST3).
//
// Who may touch what. The private members below are grouped by owner:
// - the audio thread alone (ProcessBlock, and prepare() from OnReset while no
//   block runs): the meter, the smoother and the staged result;
// - lock-free words shared by all threads: the request counters, capture
//   progress, the mode the audio thread reads, the dirty flag and the editor
//   size;
// - the hand-off of a finished analysis, under pendingMutex (the audio thread
//   only ever tries it);
// - the instance's state, under stateMutex (resultBox is written under it and
//   read lock-free by the audio thread);
// - the idle step and the editor, which run under the framework's UI lock:
//   the registry client's group counters and the editor object.
// stateMutex and pendingMutex are never held together. The instance never
// calls the host while holding either (host calls go through the framework,
// which makes them with no lock of ours held).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "iplug/Extension.h"
#include "iplug/IPlugVST3.h"
#include "plugin/EditorOps.h"
#include "plugin/Params.h"
#include "plugin/RegistrySlot.h"
#include "plugin/StoredResult.h"
#include "vuvir/analysis.h"
#include "vuvir/meter.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/seqbox.h"

class LevelsInLine final : public iplug::IPlugVST3 {
 public:
  explicit LevelsInLine(const iplug::InstanceInfo& info);
  ~LevelsInLine() override;

  // Everything the editor and the published row read about this instance,
  // taken under stateMutex.
  struct Snapshot {
    int32_t mode = 0;
    bool hasResult = false;
    double rmsDb = 0;
    double peakDb = 0;
    double density = 0;
    double spreadDb = 0;
    int32_t heard = 0;
    int32_t stagedAs = 0;
    double targetDb = 0;
    double gainDb = 0;
    bool peakHeld = false;
    bool canRevert = false;
    bool inGroup = false;
    bool groupApplied = false;
    bool locked = false;
    int32_t capture = 0;
    float progress = 0;
    double trimDb = 0;
    std::string name;
  };

  // ---- Framework hooks ----
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;  // audio thread
  void OnReset() override;
  void OnIdle() override;
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int start) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override;
  // Our own interfaces a host tool asks for: the registry slot (any thread).
  vst3::FUnknown* QueryExtension(const vst3::TUID iid) override;

  // ---- Capture lifecycle (any non-audio thread) ----
  void requestCapture();
  // A capture of Capture all generation `batch` (0: a single one), unless
  // the instance is locked: looking and starting are one step. True when it
  // started.
  bool startCaptureUnlessLocked(uint64_t batch);
  void requestCancel();
  void commitPending();
  void revert();
  void setMode(vuvir::Mode m);
  void setLocked(bool v);
  bool locked() const;
  vuvir::Settings settingsNow() const;
  Snapshot snapshot() const;
  // The same into `out`, reusing its buffers (an editor's every frame).
  void snapshot(Snapshot& out) const;
  void flushHostDirty();

  // ---- Naming (any non-audio thread) ----
  void setUserName(const std::string& name);
  std::string displayName() const;
  void displayName(std::string& out) const;  // into `out`'s buffer

  // ---- Editor (UI thread, under the framework's UI lock) ----
  // The bundle's editor (setEditorFactory) in the host's window; none
  // without a factory or a parent.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  // The host's run loop drives the open editor: its frame step, and its
  // window system connection's input.
  void OnEditorTimer() override;
  void OnEditorFdReady() override;
  int GetEditorFd() const override;
  // Keys a host passes to the view: the open editor's rename field takes
  // the ones it uses.
  bool OnKeyDown(char16_t key, int keyCode, int modifiers) override;
  bool OnKeyUp(char16_t key, int keyCode, int modifiers) override;
  // The host proposes a size: corrected in place; true when it was acceptable.
  bool ConstrainEditorResize(int& width, int& height) const override;
  // Asks the host for a new editor size in points (the height follows from
  // the width); true when a new size was requested.
  bool requestEditorResize(int width, int height);
  // The open editor, or null.
  levelsinline::Editor* editorWindow() const { return editor.get(); }
  // The instance as an editor reaches it (the bundle's editor, or one a
  // test binds without a window).
  levelsinline::EditorOps& editorOps() { return editorPort; }
  // The registry client, to read: its slot, whether it is open, its segment.
  const vuvir::shm::Client& registryClient() const { return client; }

  // ---- The stored editor size in points, saved with the state ----
  int storedEditorWidth() const { return editorWidth.load(); }
  int storedEditorHeight() const { return editorHeight.load(); }
  // The size the editor opens with becomes w x h, and the framework reports
  // it to the host (the one place that keeps the two in step).
  void storeEditorSize(int w, int h);
  // The host's container settled at another size than the stored one: the
  // view reports the container's size and the host is asked once for the
  // stored size.
  void askHostForStoredSize(int containerWidth, int containerHeight);
  // The host's size becomes the stored and reported size, clamped to the
  // size rule, with nothing asked of the host.
  void adoptEditorSize(int width, int height);

  // ---- Time ----
  // The wall clock the registry steps read (whole seconds, as time()
  // gives them); tests step their own.
  using WallClock = long long (*)();
  void useWallClock(WallClock clock) { wallClock_ = clock; }
  long long wallSeconds() const { return wallClock_(); }

 private:
  // Posts a capture start (or cancel) for the audio thread; any thread.
  void postCaptureCmd(bool start);
  // Audio path.
  void prepare();
  void handOff();
  void applyGain(double** inputs, double** outputs, int nFrames, bool in2, bool out2);
  // Writes `current` into resultBox; the caller holds stateMutex.
  void publishCurrent();
  // The registry step of the idle step; `now` in whole seconds.
  void runRemote(int64_t now);
  // The row this instance publishes for a snapshot of it.
  static vuvir::shm::TrackInfo trackInfoOf(const Snapshot& s);

  // ---- Audio thread only ----
  bool prepared = false;
  vuvir::Meter meter;
  double smoothCoef = 0.001;
  double gainNow = 1.0;
  double gainTarget = 1.0;
  double gainTargetDb = 0.0;  // what gainTarget was computed from
  uint32_t seenCaptureCmd = 0;
  uint64_t runningBatch = 0;
  uint64_t seenResultSeq = ~uint64_t(0);
  vuvir::Analysis staged;
  bool snapGain = true;

  // ---- Lock-free, shared by all threads ----
  // The last capture request, for the audio thread to carry out: a count of
  // requests times two, plus one when it starts a capture (a cancel
  // otherwise). One word, so a start and a cancel between two blocks end as
  // the later of the two asked.
  std::atomic<uint32_t> captureCmd{0};
  std::atomic<uint64_t> captureBatch{0};  // written before the start request
  std::atomic<int32_t> capturing{0};
  std::atomic<float> progress{0};
  std::atomic<int32_t> audioMode{0};      // modeSetting, written with it under stateMutex
  std::atomic<bool> hostDirty{false};     // set by changes, taken by flushHostDirty
  std::atomic<uint64_t> captureAllGenSeen{0};  // the machine's, as the idle step read it (0: alone)
  std::atomic<int32_t> editorWidth{720};  // points; saved with the state
  std::atomic<int32_t> editorHeight{440};

  // ---- Hand-off of a finished analysis (pendingMutex) ----
  mutable std::mutex pendingMutex;
  vuvir::Analysis pending;
  uint64_t pendingBatch = 0;
  std::atomic<bool> pendingReady{false};  // written under pendingMutex, peeked without it

  // ---- Instance state (stateMutex) ----
  mutable std::mutex stateMutex;
  int32_t modeSetting = 0;
  levelsinline::StoredResult current{};
  levelsinline::StoredResult previous{};
  int32_t hasPrevious = 0;
  char userName[40] = {};
  int32_t isLocked = 0;
  std::string hostName;
  uint64_t resultBatch = 0;
  bool holdsCapture = false;
  bool restoredOnce = false;
  vuvir::shm::SeqBox<levelsinline::StoredResult> resultBox;  // carries `current`

  // ---- Our own interfaces, faces of the instance (any thread) ----
  // Tells a host tool the slot `client` holds (an atomic word).
  class SlotAnswer final : public iplug::Extension<levelsinline::IRegistrySlot> {
   public:
    explicit SlotAnswer(LevelsInLine& plug) : Extension(plug), plug_(plug) {}
    vst3::tresult getSlot(vst3::int32* slot) override;

   private:
    const LevelsInLine& plug_;
  };
  SlotAnswer slotAnswer{*this};

  // ---- Idle step and editor (the framework's UI lock) ----
  // The client's slot is also read by displayName() from other threads; the
  // client guards that itself.
  vuvir::shm::Client client;
  uint64_t seenCaptureAllGen = 0;
  uint64_t seenCancelAllGen = 0;
  uint64_t seenRevertAllGen = 0;
  bool groupPrimed = false;
  int64_t nextOpenTry = 0;

  // The editor and what it reaches the instance through.
  class EditorPort final : public levelsinline::EditorOps {
   public:
    explicit EditorPort(LevelsInLine& p) : p_(p) {}
    void requestCapture() override;
    void requestCancel() override;
    void revert() override;
    void setMode(vuvir::Mode m) override;
    void setLocked(bool v) override;
    bool locked() const override;
    void setUserName(const std::string& name) override;
    void ownRow(vuvir::shm::ShownRow& row, std::string& name) override;
    int paramCount() const override;
    bool paramNormalized(int param, double& out) const override;
    bool paramDefaultNormalized(int param, double& out) const override;
    void paramText(int param, std::string& out) const override;
    void BeginInformHostOfParamChange(int param) override;
    void SendParameterValueFromUI(int param, double normalized) override;
    void EndInformHostOfParamChange(int param) override;
    void storedEditorSize(int& width, int& height) const override;
    bool requestEditorResize(int width, int height) override;
    void askHostForStoredSize(int containerWidth, int containerHeight) override;
    void adoptEditorSize(int width, int height) override;
    double viewScaleFactor() const override;
    vuvir::shm::Registry* registry() override;
    bool registryOpen() const override;
    int32_t registrySlot() const override;
    bool sendRename(int slot, uint64_t owner, const char* name) override;
    long long now() const override;

   private:
    LevelsInLine& p_;
    Snapshot snapshot_;  // the own row's, buffers reused frame after frame
  };
  EditorPort editorPort{*this};
  std::unique_ptr<levelsinline::Editor> editor;

  // ---- Any thread ----
  WallClock wallClock_ = [] { return static_cast<long long>(std::time(nullptr)); };
};
