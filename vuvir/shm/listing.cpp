/*
 * Turns the shared slots into rows an editor can show, in two stages. listLive walks the slots
 * through readLiveSlot, which accepts a record only if its holder is the same before and after the
 * copy, and shownRow then cleans or bounds the copied values. Nothing here writes to the segment.
 */
#include "vuvir/shm/listing.h"

#include <algorithm>
#include <cmath>

#include "vuvir/shm/name_text.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

namespace {

int32_t clampInt(int32_t v, int32_t lo, int32_t hi) { return std::clamp(v, lo, hi); }

// The finite test has to come first, because std::clamp hands a NaN back unchanged. An infinity
// also becomes 0, not the nearer limit.
float clampFinite(float v, float lo, float hi) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

}  // namespace

bool readLiveSlot(const Registry& seg, int k, long long now, LiveSlot& out) noexcept {
  if (k < 0 || k >= kSlotCount) return false;
  const Slot& s = seg.slots[k];
  const uint64_t owner = loadWord(s.owner);
  if (owner == 0 || !withinAge(now, loadWord(s.beat), kLiveSlotAge)) return false;
  if (!s.info.load(out.info)) return false;
  // A slot that changed hands during the read: the copy could mix two
  // holders' records. Leave the slot for the next pass.
  if (loadWord(s.owner) != owner) return false;
  out.info.name[kNameBytes - 1] = 0;
  out.slot = k;
  out.owner = owner;
  return true;
}

int listLive(const Registry& seg, long long now, LiveSlot (&out)[kSlotCount]) noexcept {
  int n = 0;
  for (int k = 0; k < kSlotCount; ++k) {
    // A failed read may leave a rejected record in out[n]; n stays put, so the next live slot
    // overwrites it, and entries from the returned count on must not be used.
    if (readLiveSlot(seg, k, now, out[n])) ++n;
  }
  return n;
}

ShownRow shownRow(const TrackInfo& t) noexcept {
  ShownRow r;
  cleanName(t.name, kNameBytes - 1, r.name);
  r.mode = clampInt(t.mode, 0, 2);
  r.capture = t.capture == 1 ? 1 : 0;
  r.progress = clampFinite(t.progress, 0.0f, 1.0f);
  r.hasResult = t.hasResult != 0;
  r.heard = clampInt(t.heard, 0, 2);
  r.stagedAs = clampInt(t.stagedAs, 0, 2);
  r.gainDb = clampFinite(t.gainDb, -kShownGainLimitDb, kShownGainLimitDb);
  r.trimDb = clampFinite(t.trimDb, -kShownGainLimitDb, kShownGainLimitDb);
  r.rmsDb = clampFinite(t.rmsDb, kShownLevelLowDb, kShownLevelHighDb);
  r.peakDb = clampFinite(t.peakDb, kShownLevelLowDb, kShownLevelHighDb);
  r.targetDb = clampFinite(t.targetDb, kShownLevelLowDb, kShownLevelHighDb);
  r.peakHeld = t.peakHeld != 0;
  r.canRevert = t.canRevert != 0;
  r.closeCall = t.closeCall != 0;
  r.inGroup = t.inGroup != 0;
  r.groupApplied = t.groupApplied != 0;
  r.locked = t.locked != 0;
  return r;
}

}  // namespace vuvir::shm
