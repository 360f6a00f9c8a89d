// The registry's lock-free paths driven by threads of one process. Under
// ThreadSanitizer (the sanitizer build) they must show no data race;
// concurrent SeqBox reads overlap writes here on purpose.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/listing.h"

using namespace vuvir::shm;

TEST(ShmTsan, SeqBoxWriterAndReadersShareNoRacyWord) {
  SeqBox<shmtest::Record24> box;  // a plain member, as an instance holds its result
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::atomic<int> attempts{0};
  std::thread writer([&] {
    while (started < 2) std::this_thread::yield();
    // Keep writing until the readers have tried many times meanwhile, so the
    // two sides really overlap.
    for (uint32_t n = 1; n <= 20000 || attempts.load(std::memory_order_relaxed) < 200000; ++n) {
      shmtest::Record24 r;
      r.valid = n;
      r.heard = static_cast<int32_t>(n);
      box.write(r);
    }
    done = true;
  });
  std::vector<std::thread> readers;
  std::atomic<int> torn{0};
  for (int i = 0; i < 2; ++i) {
    readers.emplace_back([&] {
      shmtest::Record24 r;
      ++started;
      while (!done) {
        attempts.fetch_add(1, std::memory_order_relaxed);  // relaxed: must not order the two sides
        if (box.load(r) && r.valid != static_cast<uint32_t>(r.heard)) ++torn;
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
}

TEST(ShmTsan, ClientsOfOneProcessOpenBeatListAndPostConcurrently) {
  harness::Segment name("tsan");
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kThreads; ++i) clients.push_back(std::make_unique<Client>(name.name()));
  std::vector<int> slots(kThreads, -1);
  std::vector<std::thread> threads;
  const long long now = shmtest::nowSeconds();
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Client& c = *clients[i];
      if (!c.open(now)) return;
      slots[i] = c.slot;
      TrackInfo t;
      for (int n = 0; n < 200; ++n) {
        c.heartbeat(now);
        t.progress = static_cast<float>(n);
        c.seg->slots[c.slot].info.write(t);
        LiveSlot live[kSlotCount];
        listLive(*c.seg, now, live);
        postCommand(c.seg, (c.slot + 1) % kThreads, loadWord(c.seg->slots[(c.slot + 1) % kThreads].owner),
                    Cmd::Capture, 0);
        captureAll(c.seg, now);
        char out[kNameBytes];
        c.takeRename(out);
        c.sendRename((c.slot + 1) % kThreads,
                     loadWord(c.seg->slots[(c.slot + 1) % kThreads].owner), "Name", now);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<int>(slots.begin(), slots.end()).size(), static_cast<std::size_t>(kThreads));
  for (auto& c : clients) c->close();
}
