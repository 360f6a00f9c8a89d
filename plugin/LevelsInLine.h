// One LevelsInLine instance: what the host loads on a track. It is at once
// the VST 3 component, controller and processor (through iplug::IPlugVST3).
//
// Threads: ProcessBlock runs on the host's audio thread and never waits,
// allocates or calls the system once prepared. Everything else runs on
// non-audio threads. Between the two: request counters (captureReq,
// cancelReq), a sequence-counted result box (resultBox) and a try-locked
// hand-off (pendingMutex). stateMutex guards the instance's state; the two
// mutexes are never held together.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "iplug/IPlugVST3.h"
#include "vuvir/analysis.h"
#include "vuvir/meter.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/seqbox.h"
#include "vuvir/shm/stored_result.h"

class LevelsInLineUI;

enum EParams { kTrim = 0, kSustainedTarget, kPercussiveTarget, kPeakCeiling, kCaptureLength, kNumParams };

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
    double crestDb = 0;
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

  // Framework hooks.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void OnReset() override;
  void OnIdle() override;
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  int UnserializeState(const iplug::IByteChunk& chunk, int start) override;
  vst3::tresult setState(vst3::IBStream* state) override;
  vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override;

  // Audio path (audio thread, or OnReset while no block runs).
  void prepare();

  // Capture lifecycle (non-audio threads).
  void requestCapture();
  void startCapture(uint64_t batch);
  void requestCancel();
  void commitPending();
  void publishCurrent();  // caller holds stateMutex
  void revert();
  void setMode(vuvir::Mode m);
  void setLocked(bool v);
  bool locked() const;
  vuvir::Settings settingsNow() const;
  Snapshot snapshot() const;
  void flushHostDirty();
  void tellHostStateChanged();

  // Naming.
  void setUserName(const std::string& name);
  std::string displayName() const;

  // --- Audio path (owned by the audio thread) ---
  bool prepared = false;
  vuvir::Meter meter;
  double smoothCoef = 0.001;
  double gainNow = 1.0;
  double gainTarget = 1.0;
  double gainTargetDb = 0.0;  // what gainTarget was computed from
  int32_t seenCaptureReq = 0;
  int32_t seenCancelReq = 0;
  uint64_t runningBatch = 0;
  uint64_t seenResultSeq = ~uint64_t(0);
  vuvir::Analysis staged;
  bool snapGain = true;

  // --- Requests and hand-off between threads ---
  std::atomic<int32_t> captureReq{0};
  std::atomic<int32_t> cancelReq{0};
  std::atomic<uint64_t> captureBatch{0};
  std::atomic<int32_t> capturing{0};
  std::atomic<float> progress{0};
  vuvir::Analysis pending;           // pendingMutex
  uint64_t pendingBatch = 0;         // pendingMutex
  std::atomic<bool> pendingReady{false};  // written under pendingMutex
  mutable std::mutex pendingMutex;

  // --- Instance state (stateMutex) ---
  mutable std::mutex stateMutex;
  int32_t modeSetting = 0;
  std::atomic<int32_t> audioMode{0};  // written with modeSetting; read lock-free
  levelsinline::StoredResult current{};
  levelsinline::StoredResult previous{};
  int32_t hasPrevious = 0;
  char userName[40] = {};
  int32_t isLocked = 0;
  std::string hostName;
  uint64_t resultBatch = 0;
  bool holdsCapture = false;
  bool restoredOnce = false;
  vuvir::shm::SeqBox<levelsinline::StoredResult> resultBox;
  std::atomic<bool> hostDirty{false};

  // --- Shared registry ---
  vuvir::shm::Client client;
  uint64_t seenCaptureAllGen = 0;
  uint64_t seenCancelAllGen = 0;
  uint64_t seenRevertAllGen = 0;
  bool groupPrimed = false;
  int64_t nextOpenTry = 0;

  // --- Editor ---
  std::atomic<int32_t> editorWidth{720};
  std::atomic<int32_t> editorHeight{440};
  LevelsInLineUI* editor = nullptr;

 private:
  void handOff();
  void applyGain(double** inputs, double** outputs, int nFrames, bool in2, bool out2);
};
