// The read-only view of one instance that the editor and the published row
// are built from.
#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

LevelsInLine::Snapshot LevelsInLine::snapshot() const {
  Snapshot s;
  snapshot(s);
  return s;
}

void LevelsInLine::snapshot(Snapshot& s) const {
  IPLUG_NOT_IN_AUDIO_BLOCK();
  // Everything anew but the name's buffer, which an editor reuses frame
  // after frame.
  std::string name = std::move(s.name);
  s = Snapshot{};
  s.name = std::move(name);
  const vuvir::Settings now = settingsNow();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    s.mode = static_cast<int32_t>(vuvir::clampMode(modeSetting));
    const vuvir::Analysis m = levelsinline::measurementOf(current);
    if (m.valid) {
      const vuvir::Mode as = levelsinline::stagingMode(vuvir::clampMode(modeSetting), m.heard);
      const vuvir::Staging st = vuvir::stageGain(m.rmsDb, m.peakDb, as, now);
      s.hasResult = true;
      s.rmsDb = m.rmsDb;
      s.peakDb = m.peakDb;
      s.density = m.density;
      s.spreadDb = m.spreadDb;
      s.heard = static_cast<int32_t>(m.heard);
      s.stagedAs = static_cast<int32_t>(as);
      s.targetDb = st.targetDb;
      s.gainDb = st.gainDb;
      s.peakHeld = st.peakHeld;
    }
    s.canRevert = hasPrevious != 0;
    // In the group while the latest Capture all on the machine (as the idle
    // step last read it) is the one that staged this result.
    s.inGroup = s.canRevert && resultBatch != 0 && resultBatch == captureAllGenSeen.load(std::memory_order_relaxed);
    s.groupApplied = s.inGroup && holdsCapture;
    s.locked = isLocked != 0;
  }
  s.capture = capturing.load(std::memory_order_relaxed);
  s.progress = progress.load(std::memory_order_relaxed);
  s.trimDb = GetParam(kTrim)->Value();
  displayName(s.name);
}
