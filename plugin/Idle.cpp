// The idle step (every 20 ms on the host's UI thread, or on the framework's
// own idle thread while the host offers no run loop) and telling the host
// that the project changed.
#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

void LevelsInLine::OnIdle() {
  IPLUG_REQUIRE_UI_LOCK(*this);
  commitPending();
  runRemote(static_cast<int64_t>(wallSeconds()));
  if (hostDirty.load(std::memory_order_acquire)) flushHostDirty();
}

void LevelsInLine::flushHostDirty() {
  if (!hostDirty.exchange(false, std::memory_order_acq_rel)) return;
  // The framework asks the handler for IComponentHandler2 and calls
  // setDirty(true) with no lock of ours held: at once from a thread without
  // the UI lock, or when the idle step (or editor) releases it.
  InformHostOfStateChange();
}
