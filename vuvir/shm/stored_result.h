// The part of an analysis that an instance keeps as its current and previous
// result. It crosses from the main thread to the audio thread in a SeqBox and
// is written into the saved state, so its layout is fixed: six 4-byte words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace levelsinline {

struct StoredResult {
  uint32_t valid = 0;   // 1 when a result exists
  int32_t heard = 0;    // 1 Percussive, 2 Sustained
  float rmsDb = 0;      // measured level, dB RMS
  float peakDb = 0;     // measured peak, dBFS
  float density = 0;    // as in vuvir::Analysis
  float spreadDb = 0;   // as in vuvir::Analysis
};

static_assert(std::is_trivially_copyable_v<StoredResult>);
static_assert(sizeof(StoredResult) == 24);
static_assert(offsetof(StoredResult, valid) == 0);
static_assert(offsetof(StoredResult, heard) == 4);
static_assert(offsetof(StoredResult, rmsDb) == 8);
static_assert(offsetof(StoredResult, peakDb) == 12);
static_assert(offsetof(StoredResult, density) == 16);
static_assert(offsetof(StoredResult, spreadDb) == 20);

}  // namespace levelsinline
