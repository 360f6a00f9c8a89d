// Timing rules of the registry. Times on the registry path are whole seconds
// since the epoch, as time() returns them.
#pragma once

namespace vuvir::shm {

// Timing rules, in seconds unless stated.
inline constexpr long long kReopenInterval = 2;       // a closed client retries open this often
inline constexpr long long kLiveSlotAge = 10;         // beat age at most this: listed
inline constexpr long long kStaleSlotAge = 11;        // beat age at least this: may be taken over
inline constexpr long long kStaleSegmentAge = 31;     // lastBeat age at least this: may be replaced
inline constexpr long long kStaleRenameLockAge = 3;   // rename lock age at least this: may be taken
inline constexpr int kCreatorWaitTries = 50;          // waiting for magic / ready ...
inline constexpr int kCreatorWaitMs = 10;             // ... this many ms apart

}  // namespace vuvir::shm
