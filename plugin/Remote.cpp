// The instance's side of the shared registry, run by every idle step: keeps
// the client open and its slot alive, carries out the group actions and the
// commands other editors address to this slot, takes renames, and publishes
// the instance's row. Everything it reads from the segment may come from any
// process (or be damaged): it only compares generations and sequences for
// change, and writes only into the slot it still owns.
#include "plugin/LevelsInLine.h"
#include "vuvir/shm/name_text.h"
#include "vuvir/shm/owner_side.h"
#include "vuvir/shm/timing.h"

namespace {

// A Capture all is carried out only while its press is at most this old.
constexpr long long kCaptureAllMaxAge = 60;

}  // namespace

void LevelsInLine::runRemote(int64_t now) {
  namespace shm = vuvir::shm;
  if (!client.opened) {
    // A closed client costs one attempt every 2 s and nothing else; the
    // attempt never waits for another process still setting the segment up.
    captureAllGenSeen.store(0, std::memory_order_relaxed);
    if (now < nextOpenTry) return;
    nextOpenTry = now + shm::kReopenInterval;
    if (!client.open(now, false)) return;
  }
  const shm::GroupCounters g = shm::readGroupCounters(client);
  captureAllGenSeen.store(g.captureAllGen, std::memory_order_relaxed);
  if (!groupPrimed) {
    // Group actions pressed before this instance joined are never carried out.
    seenCaptureAllGen = g.captureAllGen;
    seenCancelAllGen = g.cancelAllGen;
    seenRevertAllGen = g.revertAllGen;
    groupPrimed = true;
  }
  client.heartbeat(now);  // also claims a slot again after a loss

  if (g.captureAllGen != seenCaptureAllGen) {
    seenCaptureAllGen = g.captureAllGen;
    // A running capture starts again as part of the batch.
    if (shm::withinAge(now, g.captureAllTime, kCaptureAllMaxAge)) startCaptureUnlessLocked(g.captureAllGen);
  }
  if (g.cancelAllGen != seenCancelAllGen) {
    seenCancelAllGen = g.cancelAllGen;
    requestCancel();
  }
  if (g.revertAllGen != seenRevertAllGen) {
    seenRevertAllGen = g.revertAllGen;
    const bool wantCapture = g.revertAllApplied != 0;
    bool toggle = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Only tracks the recorded Capture all staged, that can go back, unlocked;
      // one already in the wanted position is left alone.
      toggle = g.revertAllBatch != 0 && g.revertAllBatch == resultBatch && hasPrevious != 0 && isLocked == 0 &&
               holdsCapture != wantCapture;
    }
    if (toggle) revert();
  }

  char name[shm::kNameBytes];
  if (client.takeRename(name)) setUserName(name);

  // The lock word before the command word: a lock and a capture arriving
  // together lock first and refuse the capture.
  shm::Cmd code = shm::Cmd::None;
  uint8_t arg = 0;
  if (shm::takeLockCommand(client, code, arg) && code == shm::Cmd::Lock) setLocked(arg != 0);
  if (shm::takeCommand(client, code, arg)) {
    switch (code) {
      case shm::Cmd::SetMode: setMode(vuvir::clampMode(arg)); break;
      case shm::Cmd::Capture:
        // Unlike the Capture button it never cancels: a running capture restarts.
        startCaptureUnlessLocked(0);
        break;
      case shm::Cmd::Cancel: requestCancel(); break;
      case shm::Cmd::Revert: revert(); break;
      default: break;  // unknown codes count as handled
    }
  }

  // The row goes out on every call, changed or not, into a slot still ours.
  shm::publishInfo(client, trackInfoOf(snapshot()));
}

vuvir::shm::TrackInfo LevelsInLine::trackInfoOf(const Snapshot& s) {
  vuvir::shm::TrackInfo t;
  vuvir::shm::cutNameWhole(s.name.c_str(), t.name);  // never a character cut in two
  t.mode = s.mode;
  t.capture = s.capture;
  t.progress = s.progress;
  t.hasResult = s.hasResult ? 1 : 0;
  t.heard = s.heard;
  t.stagedAs = s.stagedAs;
  t.rmsDb = static_cast<float>(s.rmsDb);
  t.peakDb = static_cast<float>(s.peakDb);
  t.targetDb = static_cast<float>(s.targetDb);
  t.gainDb = static_cast<float>(s.gainDb);
  t.trimDb = static_cast<float>(s.trimDb);
  t.peakHeld = s.peakHeld ? 1 : 0;
  t.canRevert = s.canRevert ? 1 : 0;
  t.closeCall = s.hasResult && vuvir::isCloseCall(s.density, s.spreadDb) ? 1 : 0;
  t.inGroup = s.inGroup ? 1 : 0;
  t.groupApplied = s.groupApplied ? 1 : 0;
  t.locked = s.locked ? 1 : 0;
  return t;
}
