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
  static constexpr std::uint32_t kAnyId = 0xFFFFFFFFu;

  // False when the edit is dropped. The last few places are kept for gesture
  // ends and begins, so a full queue of values never leaves the host inside
  // a gesture; a value that finds no place (a host that has not taken edits
  // for a long drag) becomes its parameter's latest, which the host gets
  // before that parameter's gesture end, so it ends on the value the user
  // left, not an old one.
  bool push(const Edit& e) {
    std::lock_guard lock(producers_);
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t used = head - tail_.load(std::memory_order_acquire);
    if (e.kind == kValue) {
      Latest* l = latestOf(e.id, false);
      // Once a parameter has a latest unsent, its newer values go there too.
      if (used >= kCapacity - kReserve || (l && l->unsent())) {
        if (!l) l = latestOf(e.id, true);
        if (!l) return false;
        l->value.store(e.normalized, std::memory_order_relaxed);
        l->seq.fetch_add(1, std::memory_order_release);
        return true;
      }
    } else if (used >= kCapacity) {
      return false;
    }
    ring_[head % kCapacity] = e;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // The consumer: hands `take` (bool(const Edit&), true when the host took
  // it) every edit in order, a parameter's latest value just before its
  // gesture's end or after all that was queued; stops at the first the host
  // does not take, which waits for the next call.
  template <class Take>
  void drain(Take take) {
    for (;;) {
      const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
      if (tail == head_.load(std::memory_order_acquire)) break;
      const Edit& e = ring_[tail % kCapacity];
      if (e.kind == kEnd && !drainLatest(e.id, take)) return;
      if (!take(e)) return;
      tail_.store(tail + 1, std::memory_order_release);
    }
    drainLatest(kAnyId, take);
  }

 private:
  static constexpr std::uint32_t kReserve = 16;
  // One a parameter, claimed for good the first time it overflows (a
  // plug-in has few parameters; more than this many overflowing at once
  // drop their values as before).
  struct Latest {
    std::atomic<std::uint32_t> id{kAnyId};
    std::atomic<double> value{0};
    std::atomic<std::uint64_t> seq{0};   // written by producers
    std::atomic<std::uint64_t> sent{0};  // the seq the host took, written by the consumer
    bool unsent() const { return seq.load(std::memory_order_relaxed) != sent.load(std::memory_order_acquire); }
  };
  // The consumer: the latest values of `id` (or of every parameter) not yet
  // taken; false when the host took one not.
  template <class Take>
  bool drainLatest(std::uint32_t id, Take& take) {
    for (Latest& l : latest_) {
      const std::uint32_t lid = l.id.load(std::memory_order_acquire);
      if (lid == kAnyId || (id != kAnyId && lid != id)) continue;
      const std::uint64_t seq = l.seq.load(std::memory_order_acquire);
      if (seq == l.sent.load(std::memory_order_relaxed)) continue;
      if (!take(Edit{kValue, lid, l.value.load(std::memory_order_relaxed)})) return false;
      l.sent.store(seq, std::memory_order_release);
    }
    return true;
  }
  // Under producers_.
  Latest* latestOf(std::uint32_t id, bool claim) {
    for (Latest& l : latest_) {
      const std::uint32_t lid = l.id.load(std::memory_order_relaxed);
      if (lid == id) return &l;
      if (lid == kAnyId) {
        if (!claim) return nullptr;
        l.id.store(id, std::memory_order_release);
        return &l;
      }
    }
    return nullptr;
  }

  std::mutex producers_;
  std::array<Edit, kCapacity> ring_{};
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  std::array<Latest, 8> latest_{};
};

}  // namespace iplug::detail
