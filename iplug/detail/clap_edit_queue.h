// The editor's parameter edits on their way to a CLAP host, which takes them
// only as output events of process (or flush). Threads that are not the
// audio thread add edits (one at a time: they share a mutex); the one thread
// the host processes on takes them, without waiting or allocating.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace iplug::detail {

class ClapEditQueue {
 public:
  enum Kind : std::uint8_t { kBegin, kValue, kEnd };
  struct Edit {
    Kind kind = kValue;
    std::uint32_t id = 0;
    double normalized = 0;  // kValue only
  };
  static constexpr std::uint32_t kCapacity = 1024;

  // False when the edit does not fit and is dropped. The last few places are
  // kept for gesture ends and begins, so a full queue of values never leaves
  // the host inside a gesture.
  bool push(const Edit& e) {
    std::lock_guard lock(producers_);
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t used = head - tail_.load(std::memory_order_acquire);
    if (used >= kCapacity || (e.kind == kValue && used >= kCapacity - kReserve)) return false;
    ring_[head % kCapacity] = e;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // The consumer: the oldest edit, or null; pop() once the host took it.
  const Edit* front() const {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &ring_[tail % kCapacity];
  }
  void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  static constexpr std::uint32_t kReserve = 16;
  std::mutex producers_;
  std::array<Edit, kCapacity> ring_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
};

}  // namespace iplug::detail
