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

  // 0 until the first write, odd while a write is in progress or the box is
  // hidden, even otherwise; it only grows.
  alignas(8) uint64_t seq = 0;
  // The record, held as its words so that each can be accessed atomically.
  uint32_t value[kWords] = {};

  // One writer at a time (the caller guarantees it): begin, put, commit.
  // The sequence only ever grows and changes by compare-and-swap, so a
  // writer whose box was hidden or taken by another writer meanwhile can no
  // longer commit. A writer that died mid-write leaves the sequence odd;
  // the next one steps past it, so readers never accept that write half done.
  //
  // Marks the box busy; returns the busy (odd) sequence for commit.
  uint64_t begin() noexcept {
    uint64_t s = loadWord(seq, std::memory_order_relaxed);
    uint64_t busy = 0;
    do {
      busy = ((s + 1) & ~uint64_t{1}) + 1;
    } while (!casWord(seq, s, busy));
    std::atomic_thread_fence(std::memory_order_release);
    return busy;
  }
  // The record's words, between begin and commit.
  void put(const T& v) noexcept {
    uint32_t w[kWords];
    std::memcpy(w, &v, sizeof(T));
    for (std::size_t i = 0; i < kWords; ++i) storeWord(value[i], w[i], std::memory_order_relaxed);
  }
  // Publishes what was put, unless the box changed since `busy`: then the
  // words may have gone into another writer's record, which is hidden until
  // its next write. True when published.
  bool commit(uint64_t busy) noexcept {
    uint64_t expected = busy;
    if (casWord(seq, expected, busy + 1)) return true;
    hide();
    return false;
  }
  bool write(const T& v) noexcept {
    const uint64_t busy = begin();
    put(v);
    return commit(busy);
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

  // Hides the record from readers until the next write, and keeps a write
  // begun before from committing (a slot changing hands).
  void hide() noexcept {
    uint64_t s = loadWord(seq, std::memory_order_relaxed);
    while (!casWord(seq, s, (s | 1) + 2)) {
    }
  }
};

}  // namespace vuvir::shm
