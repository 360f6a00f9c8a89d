/*
 * Writes a capture run's figures as JSON members and words its verdict for people. Both go through
 * isCloseCall, so the JSON flag and the text agree.
 */
#include "run_report.h"

#include "ui/panel/panel_text.h"

namespace tools {

bool isCloseCall(const CaptureRun& run) {
  // An invalid result is never a close call; its density and spread are not looked at.
  return run.result.valid && vuvir::isCloseCall(run.result.density, run.result.spreadDb);
}

void runMembers(json::Writer& w, const CaptureRun& run) {
  const vuvir::Analysis& a = run.result;
  w.member("completed", run.completed);
  w.member("blocksKept", run.blocksKept);
  w.member("blocksNeeded", run.blocksNeeded);
  w.member("valid", a.valid);
  w.member("rmsDb", a.rmsDb);
  w.member("peakDb", a.peakDb);
  w.member("crestDb", a.crestDb);
  w.member("density", a.density);
  w.member("spreadDb", a.spreadDb);
  // Modes go out as their enum numbers, so renumbering vuvir::Mode would change the JSON.
  w.member("heard", static_cast<int>(a.heard));
  w.member("stagedAs", static_cast<int>(a.stagedAs));
  w.member("targetDb", a.targetDb);
  w.member("gainDb", a.gainDb);
  w.member("peakHeld", a.peakHeld);
  w.member("closeCall", isCloseCall(run));
  w.member("loudnessLufs", run.loudnessLufs);  // null for silence
}

std::string heardText(const CaptureRun& run) {
  const vuvir::Analysis& a = run.result;
  std::string s = liui::kindName(static_cast<int>(a.heard));
  if (isCloseCall(run)) s += ", close call";
  if (a.stagedAs != a.heard) s += std::string(" (set: ") + liui::kindName(static_cast<int>(a.stagedAs)) + ")";
  return s;
}

}  // namespace tools
