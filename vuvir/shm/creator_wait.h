// Waiting for a segment's creator in another process to finish a header word.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "vuvir/shm/atomic_word.h"
#include "vuvir/shm/layout.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

// True once `word` (magic or ready) reads kMagic; gives up after the
// creator's allowance of kCreatorWaitTries checks kCreatorWaitMs apart.
inline bool waitForCreatorWord(const uint32_t& word) {
  for (int i = 0; i < kCreatorWaitTries; ++i) {
    if (loadWord(word) == kMagic) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCreatorWaitMs));
  }
  return loadWord(word) == kMagic;
}

}  // namespace vuvir::shm
