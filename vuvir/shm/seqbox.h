// A sequence-counted box: one writer at a time publishes a record of 4-byte
// words; any number of readers copy it without locks and accept a copy only
// when the sequence was even and unchanged around it. Every word is accessed
// atomically (relaxed) and ordered by fences, so a read that overlaps a write
// is well defined; it is merely rejected.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vuvir/shm/atomic_word.h"

namespace vuvir::shm {

// Attempts a reader makes before giving up on a box for this pass.
inline constexpr int kReadAttempts = 8;

template <typename T>
struct SeqBox {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(sizeof(T) % 4 == 0 && alignof(T) <= 4, "a record is made of 4-byte words");
  static constexpr std::size_t kWords = sizeof(T) / 4;

  // 0 until the first write, odd while a write is in progress, even otherwise.
  alignas(8) uint64_t seq = 0;
  // The record, held as its words so that each can be accessed atomically.
  uint32_t value[kWords] = {};

  // One writer at a time (the caller guarantees it).
  void write(const T& v) noexcept {
    uint32_t w[kWords];
    std::memcpy(w, &v, sizeof(T));
    // A writer that died mid-write leaves the sequence odd; step past it so
    // the in-progress value is odd again and readers never accept this write
    // half done.
    const uint64_t base = (loadWord(seq, std::memory_order_relaxed) + 1) & ~uint64_t{1};
    storeWord(seq, base + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kWords; ++i) storeWord(value[i], w[i], std::memory_order_relaxed);
    storeWord(seq, base + 2, std::memory_order_release);
  }

  // Up to kReadAttempts tries, without pausing. A box never written fails at
  // once. On failure `out` is left untouched.
  bool load(T& out) const noexcept {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      const uint64_t s = loadWord(seq, std::memory_order_acquire);
      if (s == 0) return false;
      if (s & 1) continue;
      uint32_t w[kWords];
      for (std::size_t i = 0; i < kWords; ++i) w[i] = loadWord(value[i], std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (loadWord(seq, std::memory_order_relaxed) == s) {
        std::memcpy(&out, w, sizeof(T));
        return true;
      }
    }
    return false;
  }

  // The current sequence; a reader that only wants to know whether the box
  // changed compares it with the value it saw last.
  uint64_t sequence() const noexcept { return loadWord(seq, std::memory_order_acquire); }

  // Marks the box as never published (a slot changing hands).
  void clear() noexcept { storeWord(seq, uint64_t{0}, std::memory_order_release); }
};

}  // namespace vuvir::shm
