// The sending side of the registry: what an editor (or the command-line tool)
// writes into the segment to reach other instances. Every function takes the
// mapped segment, or null when the registry is unreachable, in which case it
// does nothing and returns false. The receiving instances act at their next
// idle step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

// Sends `code` with `arg` to the instance in `slot`, provided the slot is
// still held by `owner` (the token read when the row was listed). Cmd::Lock
// goes to the slot's lockCmd word, every other code to its cmd word. The word
// is replaced by compare-and-swap, retried until it sticks, so two senders
// each raise the sequence once. False when the slot is out of range or has
// changed hands (also just after the command was written: the next holder
// never carries it out).
bool postCommand(Registry* seg, int slot, uint64_t owner, Cmd code, unsigned arg) noexcept;

// Writes a rename message into the instance in `slot`, provided that slot is
// still held by `owner`: the name cut to 39 bytes (a cut inside a character,
// or text the receiver would refuse, is not sent), under the slot's rename
// lock, which is always given back (a lock left by a writer that died is
// taken over after kStaleRenameLockAge). True when it was written and the
// slot was still held by `owner` afterwards.
bool postRename(Registry* seg, int slot, uint64_t owner, const char* name, long long now) noexcept;

// For tests only: when set, postCommand and postRename call it after their
// owner check, just before they write, so a test can hand the slot to
// another holder there.
inline void (*testBeforeCommandWrite)(int slot) = nullptr;

// Lock all / Unlock all: Cmd::Lock with 1 or 0 to every addressed row, in
// order (any row type with `slot` and `owner`; a row with slot < 0, or one
// marked `isThis`, is left out: an editor locks its own instance directly).
// Rows whose slot changed hands are skipped. Returns how many were posted.
template <typename Row>
int postLockAll(Registry* seg, const Row* rows, std::size_t n, bool lock) noexcept {
  int posted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (requires { rows[i].isThis; }) {
      if (rows[i].isThis) continue;
    }
    if (rows[i].slot >= 0 &&
        postCommand(seg, rows[i].slot, rows[i].owner, Cmd::Lock, lock ? 1u : 0u)) {
      ++posted;
    }
  }
  return posted;
}

// Capture all: the press time first, then the generation, so an instance
// that sees the new generation finds the matching time.
bool captureAll(Registry* seg, long long now) noexcept;

// Cancel all.
bool cancelAll(Registry* seg) noexcept;

// Revert all (redo = false: tracks go back to their gain before the latest
// Capture all) or Redo all (redo = true: they take the captured gain again).
// Batch and requested state first, then the generation.
bool revertAll(Registry* seg, bool redo) noexcept;

}  // namespace vuvir::shm
