// The sending side of the registry: what an editor (or the command-line tool)
// writes into the segment to reach other instances. Every function takes the
// mapped segment, or null when the registry is unreachable, in which case it
// does nothing and returns false. The receiving instances act at their next
// idle step.
#pragma once

#include <cstdint>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

// Sends `code` with `arg` to the instance in `slot`, provided the slot is
// still held by `owner` (the token read when the row was listed). Cmd::Lock
// goes to the slot's lockCmd word, every other code to its cmd word. The word
// is replaced by compare-and-swap, retried until it sticks, so two senders
// each raise the sequence once. False when the slot is out of range or has
// changed hands.
bool postCommand(Registry* seg, int slot, uint64_t owner, Cmd code, unsigned arg) noexcept;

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
