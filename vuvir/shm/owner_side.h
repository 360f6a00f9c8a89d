// The slot holder's side of the registry, as an instance's idle step uses it:
// the machine-wide group counters, the command words addressed to its slot,
// and publishing its row.
#pragma once

#include <cstdint>

#include "vuvir/shm/client.h"
#include "vuvir/shm/layout.h"

namespace vuvir::shm {

struct GroupCounters {
  uint64_t captureAllGen = 0;
  int64_t captureAllTime = 0;
  uint64_t cancelAllGen = 0;
  uint64_t revertAllGen = 0;
  uint64_t revertAllBatch = 0;
  uint32_t revertAllApplied = 0;
};

// The header's counters; all 0 while the client is not open or unmapped.
// Each generation is read before the values written ahead of it, so a new
// generation comes with its own time, batch and requested state.
GroupCounters readGroupCounters(const Client& c) noexcept;

// A command sent to the held slot since the last call: true when the word's
// sequence differs from the one handled (seenCmd / seenLockCmd), which then
// becomes handled; `code` and `arg` are the word's. Only the latest command in
// a word is ever seen. False when nothing is new or no slot is held.
bool takeCommand(Client& c, Cmd& code, uint8_t& arg) noexcept;      // the cmd word
bool takeLockCommand(Client& c, Cmd& code, uint8_t& arg) noexcept;  // the lockCmd word

// Writes the row into the held slot's info box, only while the slot still
// belongs to this client. True when written.
bool publishInfo(Client& c, const TrackInfo& row) noexcept;

// For tests only: when set, publishInfo calls it after its first owner
// check, so a test can stall a holder there and take its slot over.
inline void (*testBeforePublish)(int slot) = nullptr;

}  // namespace vuvir::shm
