// The read-only view of one instance that the editor and the published row
// are built from.
#include "plugin/LevelsInLine.h"
#include "plugin/StoredResultCheck.h"

LevelsInLine::Snapshot LevelsInLine::snapshot() const {
  Snapshot s;
  const vuvir::Settings now = settingsNow();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    s.mode = static_cast<int32_t>(vuvir::clampMode(modeSetting));
    if (levelsinline::countsAsResult(current)) {
      s.hasResult = true;
      s.rmsDb = current.rmsDb;
      s.peakDb = current.peakDb;
      s.crestDb = s.peakDb - s.rmsDb;
      s.density = levelsinline::finiteOrZero(current.density);
      s.spreadDb = levelsinline::finiteOrZero(current.spreadDb);
      const vuvir::Mode heard = levelsinline::storedHeard(current);
      const vuvir::Mode as = levelsinline::stagingMode(audioMode.load(std::memory_order_relaxed), heard);
      const vuvir::Staging st = vuvir::stageGain(s.rmsDb, s.peakDb, as, now);
      s.heard = static_cast<int32_t>(heard);
      s.stagedAs = static_cast<int32_t>(as);
      s.targetDb = st.targetDb;
      s.gainDb = st.gainDb;
      s.peakHeld = st.peakHeld;
    }
    s.canRevert = hasPrevious != 0;
    // In the group while the latest Capture all on the machine is the one
    // that staged this result.
    const vuvir::shm::Registry* seg = vuvir::shm::usableSegment(client);
    s.inGroup = s.canRevert && resultBatch != 0 && seg != nullptr &&
                resultBatch == vuvir::shm::loadWord(seg->captureAllGen);
    s.groupApplied = s.inGroup && holdsCapture;
    s.locked = isLocked != 0;
  }
  s.capture = capturing.load(std::memory_order_relaxed);
  s.progress = progress.load(std::memory_order_relaxed);
  s.trimDb = GetParam(kTrim)->Value();
  s.name = displayName();
  return s;
}
