// The non-audio side of a capture and of the committed result: requests,
// commit, revert, mode and lock. Callers are the editor, the idle step and
// the remote step, on any non-audio thread.
#include "plugin/LevelsInLine.h"

void LevelsInLine::requestCapture() {
  if (capturing.load(std::memory_order_relaxed) == 1) {
    requestCancel();
    return;
  }
  if (locked()) return;
  startCapture(0);
}

void LevelsInLine::startCapture(uint64_t batch) {
  // The batch is written before the increment that makes the audio thread read it.
  captureBatch.store(batch, std::memory_order_relaxed);
  captureReq.fetch_add(1, std::memory_order_release);
  capturing.store(1, std::memory_order_relaxed);
  progress.store(0.0f, std::memory_order_relaxed);
}

void LevelsInLine::requestCancel() {
  cancelReq.fetch_add(1, std::memory_order_release);
  capturing.store(0, std::memory_order_relaxed);
}

void LevelsInLine::commitPending() {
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
  std::lock_guard<std::mutex> lock(stateMutex);
  if (hasPrevious == 0 || isLocked != 0) return;
  std::swap(current, previous);
  holdsCapture = !holdsCapture;
  publishCurrent();
  hostDirty.store(true, std::memory_order_release);
}

void LevelsInLine::setMode(vuvir::Mode m) {
  std::lock_guard<std::mutex> lock(stateMutex);
  if (isLocked != 0) return;
  modeSetting = static_cast<int32_t>(vuvir::clampMode(static_cast<long long>(m)));
  audioMode.store(modeSetting, std::memory_order_relaxed);
  hostDirty.store(true, std::memory_order_release);
}

void LevelsInLine::setLocked(bool v) {
  bool lockedNow = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool was = isLocked != 0;
    if (v != was) {
      isLocked = v ? 1 : 0;
      hostDirty.store(true, std::memory_order_release);
      lockedNow = v;
    }
  }
  // Locking an unlocked instance stops its capture.
  if (lockedNow) requestCancel();
}

bool LevelsInLine::locked() const {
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
