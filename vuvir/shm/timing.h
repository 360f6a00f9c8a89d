// Timing rules of the registry. Times on the registry path are whole seconds
// since the epoch, as time() returns them.
#pragma once

#include <limits>

namespace vuvir::shm {

// Timing rules, in seconds unless stated.
inline constexpr long long kReopenInterval = 2;       // a closed client retries open this often
inline constexpr long long kLiveSlotAge = 10;         // beat age at most this: listed
inline constexpr long long kStaleSlotAge = 11;        // beat age at least this: may be taken over
inline constexpr long long kStaleSegmentAge = 31;     // lastBeat age at least this: may be replaced
inline constexpr long long kStaleRenameLockAge = 3;   // rename lock age at least this: may be taken
inline constexpr int kCreatorWaitTries = 50;          // waiting for magic / ready ...
inline constexpr int kCreatorWaitMs = 10;             // ... this many ms apart
// A segment whose creator never finished setting it up (no size, no magic,
// not ready) is given up on once the object is this old: far beyond the
// creator's own half second of work and the openers' wait for it.
inline constexpr long long kStaleCreatorAge = 5;

// now - then, saturated at the ends of the range instead of overflowing: the
// times come from other processes and may hold any value.
constexpr long long ageOf(long long now, long long then) noexcept {
  long long d = 0;
  if (__builtin_sub_overflow(now, then, &d)) {
    return now > then ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
  }
  return d;
}

// True when `then` lies within `limit` seconds of now, before or after it. A
// time further ahead than the limit counts as old, never as fresh: a clock
// stepped back, or a damaged word, must not keep a slot, a lock or a segment
// alive for good (a live holder writes a current time again at once).
constexpr bool withinAge(long long now, long long then, long long limit) noexcept {
  const long long a = ageOf(now, then);
  return a <= limit && a >= -limit;
}

// The complement with a threshold: at least `limit` seconds away.
constexpr bool atLeastAge(long long now, long long then, long long limit) noexcept {
  return !withinAge(now, then, limit - 1);
}

static_assert(ageOf(std::numeric_limits<long long>::max(), -1) == std::numeric_limits<long long>::max());
static_assert(ageOf(-2, std::numeric_limits<long long>::max()) == std::numeric_limits<long long>::min());
static_assert(withinAge(100, 110, 10) && !withinAge(100, 111, 10) && !withinAge(100, 89, 10));
static_assert(atLeastAge(100, 89, 11) && atLeastAge(100, 111, 11) && !atLeastAge(100, 90, 11));

}  // namespace vuvir::shm
