// Word-sized atomic access to plain fields of the shared segment. The segment
// is mapped at different addresses in different processes, so every word is
// a plain integer accessed through std::atomic_ref, which on this platform is
// lock-free (and therefore address-free) for 4- and 8-byte words.
#pragma once

#include <atomic>
#include <cstdint>

namespace vuvir::shm {

static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<int64_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint64_t>::required_alignment == 8);
static_assert(std::atomic_ref<uint32_t>::required_alignment == 4);

// Readers get a const view of the segment; loading through atomic_ref needs a
// non-const reference but never writes.
template <typename W>
inline W loadWord(const W& w, std::memory_order o = std::memory_order_acquire) noexcept {
  return std::atomic_ref<W>(const_cast<W&>(w)).load(o);
}

template <typename W>
inline void storeWord(W& w, W v, std::memory_order o = std::memory_order_release) noexcept {
  std::atomic_ref<W>(w).store(v, o);
}

// Compare-and-swap; on failure `expected` holds the value found.
template <typename W>
inline bool casWord(W& w, W& expected, W desired) noexcept {
  return std::atomic_ref<W>(w).compare_exchange_strong(expected, desired,
                                                       std::memory_order_acq_rel,
                                                       std::memory_order_acquire);
}

template <typename W>
inline W fetchAddWord(W& w, W delta) noexcept {
  return std::atomic_ref<W>(w).fetch_add(delta, std::memory_order_acq_rel);
}

}  // namespace vuvir::shm
