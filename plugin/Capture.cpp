// The non-audio side of a capture and of the committed result: requests,
// commit, revert, mode and lock. Callers are the editor, the idle step and
// the remote step, on any non-audio thread.
#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

void LevelsInLine::requestCapture() {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  if (capturing.load(std::memory_order_relaxed) == 1) {
    requestCancel();
    return;
  }
  startCaptureUnlessLocked(0);
}

bool LevelsInLine::startCaptureUnlessLocked(uint64_t batch) {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  // The lock is looked at and the capture started in one hold of stateMutex,
  // which setLocked takes to lock and cancel: a lock either comes first (no
  // capture) or cancels the capture it finds.
  std::lock_guard<std::mutex> lock(stateMutex);
  if (isLocked != 0) return false;
  // The batch is written before the request that makes the audio thread read it.
  captureBatch.store(batch, std::memory_order_relaxed);
  postCaptureCmd(true);
  capturing.store(1, std::memory_order_relaxed);
  progress.store(0.0f, std::memory_order_relaxed);
  return true;
}

void LevelsInLine::requestCancel() {
  postCaptureCmd(false);
  capturing.store(0, std::memory_order_relaxed);
}

void LevelsInLine::postCaptureCmd(bool start) {
  uint32_t cur = captureCmd.load(std::memory_order_relaxed);
  uint32_t next = 0;
  do {
    next = (((cur >> 1) + 1) << 1) | (start ? 1u : 0u);
  } while (!captureCmd.compare_exchange_weak(cur, next, std::memory_order_release, std::memory_order_relaxed));
}

void LevelsInLine::commitPending() {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  if (!pendingReady.load(std::memory_order_acquire)) return;
  vuvir::Analysis a;
  uint64_t batch = 0;
  {
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (!pendingReady.load(std::memory_order_relaxed)) return;
    a = pending;
    batch = pendingBatch;
    pendingReady.store(false, std::memory_order_release);
  }
  levelsinline::StoredResult fresh;
  if (!levelsinline::storedResultOf(a, fresh)) return;  // invalid or non-finite: dropped
  std::lock_guard<std::mutex> lock(stateMutex);
  if (isLocked != 0) return;
  previous = current;
  hasPrevious = 1;
  current = fresh;
  resultBatch = batch;
  holdsCapture = true;
  publishCurrent();
  hostDirty.store(true, std::memory_order_release);
}

void LevelsInLine::publishCurrent() { resultBox.write(current); }

void LevelsInLine::revert() {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  std::lock_guard<std::mutex> lock(stateMutex);
  if (hasPrevious == 0 || isLocked != 0) return;
  std::swap(current, previous);
  holdsCapture = !holdsCapture;
  publishCurrent();
  hostDirty.store(true, std::memory_order_release);
}

void LevelsInLine::setMode(vuvir::Mode m) {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  std::lock_guard<std::mutex> lock(stateMutex);
  if (isLocked != 0) return;
  modeSetting = static_cast<int32_t>(vuvir::clampMode(static_cast<long long>(m)));
  audioMode.store(modeSetting, std::memory_order_relaxed);
  hostDirty.store(true, std::memory_order_release);
}

void LevelsInLine::setLocked(bool v) {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  std::lock_guard<std::mutex> lock(stateMutex);
  const bool was = isLocked != 0;
  if (v == was) return;
  isLocked = v ? 1 : 0;
  hostDirty.store(true, std::memory_order_release);
  // Locking an unlocked instance stops its capture (in the same hold as
  // the lock: no capture can start in between).
  if (v) requestCancel();
}

bool LevelsInLine::locked() const {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  std::lock_guard<std::mutex> lock(stateMutex);
  return isLocked != 0;
}

vuvir::Settings LevelsInLine::settingsNow() const {
  vuvir::Settings s;
  s.captureSeconds = GetParam(kCaptureLength)->Value();
  s.sustainedTargetDb = GetParam(kSustainedTarget)->Value();
  s.percussiveTargetDb = GetParam(kPercussiveTarget)->Value();
  s.peakCeilingDb = GetParam(kPeakCeiling)->Value();
  s.mode = vuvir::clampMode(audioMode.load(std::memory_order_relaxed));
  return s;
}
