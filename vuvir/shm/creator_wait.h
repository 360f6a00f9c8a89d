// Waiting for a segment's creator in another process to finish a header word.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "vuvir/shm/atomic_word.h"
#include "vuvir/shm/layout.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

// True once `word` (magic or ready) reads kMagic; gives up after `tries`
// checks kCreatorWaitMs apart (the creator's allowance; 0: one look only).
inline bool waitForCreatorWord(const uint32_t& word, int tries = kCreatorWaitTries) {
  for (int i = 0; i < tries; ++i) {
    if (loadWord(word) == kMagic) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCreatorWaitMs));
  }
  return loadWord(word) == kMagic;
}

}  // namespace vuvir::shm
