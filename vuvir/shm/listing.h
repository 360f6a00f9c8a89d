// Reading the registry as an editor's instance list does: which slots are
// live, their published records, and the limits applied to values published
// by other instances before they are shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

// One live slot as read in one pass.
struct LiveSlot {
  int slot = -1;
  uint64_t owner = 0;  // the token read while listing; commands are addressed with it
  TrackInfo info;      // the published record, name byte 39 forced to 0
};

// True when slot k is live at `now`: owner set, beat at most kLiveSlotAge
// old (nor further ahead), and its record read consistently (a never-published record fails at
// once, a busy one after kReadAttempts tries).
bool readLiveSlot(const Registry& seg, int k, long long now, LiveSlot& out) noexcept;

// Every live slot in ascending slot order; returns how many were written.
int listLive(const Registry& seg, long long now, LiveSlot (&out)[kSlotCount]) noexcept;

// A published record as a list row may show it: out-of-range or non-finite
// values from another instance cannot disturb the panel.
struct ShownRow {
  // Up to the first NUL, cleaned (name_text.h): malformed bytes show as
  // U+FFFD and control characters are dropped, so neither the font renderer
  // nor a terminal ever gets them.
  char name[kNameBytes] = {};
  int32_t mode = 0;            // 0..2
  int32_t capture = 0;         // 1 only when the record says exactly 1
  float progress = 0;          // 0..1, 0 when not finite
  bool hasResult = false;
  int32_t heard = 0;           // 0..2
  int32_t stagedAs = 0;        // 0..2
  float gainDb = 0;            // -60..60, 0 when not finite
  float trimDb = 0;            // -60..60, 0 when not finite
  float rmsDb = 0;             // -200..50, 0 when not finite
  float peakDb = 0;            // -200..50, 0 when not finite
  float targetDb = 0;          // -200..50, 0 when not finite
  bool peakHeld = false;
  bool canRevert = false;
  bool closeCall = false;
  bool inGroup = false;
  bool groupApplied = false;
  bool locked = false;
};
ShownRow shownRow(const TrackInfo& published) noexcept;

// Limits of published values shown for other instances.
inline constexpr float kShownGainLimitDb = 60;
inline constexpr float kShownLevelLowDb = -200;  // levels, peaks and targets
inline constexpr float kShownLevelHighDb = 50;

// What the group buttons offer for a list of rows (any row type with the
// fields capture, inGroup, groupApplied and locked).
struct GroupFlags {
  bool groupStaged = false;  // some unlocked row is in the latest Capture all's group
  bool groupRedo = false;    // ... and none of those holds the captured gain: "Redo all"
  bool anyUnlocked = false;
  bool anyCapturing = false;
};

template <typename Row>
GroupFlags groupFlags(const Row* rows, std::size_t n) {
  GroupFlags f;
  bool anyApplied = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    if (!r.locked) f.anyUnlocked = true;
    if (r.capture == 1) f.anyCapturing = true;
    if (r.inGroup && !r.locked) {
      f.groupStaged = true;
      if (r.groupApplied) anyApplied = true;
    }
  }
  f.groupRedo = f.groupStaged && !anyApplied;
  return f;
}

}  // namespace vuvir::shm
