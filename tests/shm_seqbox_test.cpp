// The sequence-counted box under fire: a writer process publishes records
// flat out while reader processes copy them; every record carries a pattern
// that a torn copy would break.
#include <gtest/gtest.h>

#include <cstring>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/seqbox.h"

using namespace vuvir::shm;
using shmtest::Children;
using shmtest::Pipe;

namespace {

constexpr std::size_t kWords = sizeof(TrackInfo) / 4;

// Record n: word i holds n ^ (i * 0x9E3779B9), so word 0 names n and every
// other word must agree with it.
TrackInfo pattern(uint32_t n) {
  uint32_t w[kWords];
  for (std::size_t i = 0; i < kWords; ++i) w[i] = n ^ static_cast<uint32_t>(i * 0x9E3779B9u);
  TrackInfo t;
  std::memcpy(&t, w, sizeof t);
  return t;
}

bool consistent(const TrackInfo& t, uint32_t& n) {
  uint32_t w[kWords];
  std::memcpy(w, &t, sizeof t);
  n = w[0];
  for (std::size_t i = 0; i < kWords; ++i) {
    if (w[i] != (n ^ static_cast<uint32_t>(i * 0x9E3779B9u))) return false;
  }
  return true;
}

struct ReaderReport {
  uint32_t accepted, torn, backwards;
};

}  // namespace

TEST(ShmSeqBox, EmptyBusyAndPlainMemberBoxes) {
  SeqBox<shmtest::Record24> box;  // a plain member, as an instance holds its result
  shmtest::Record24 out;
  out.heard = 42;
  EXPECT_FALSE(box.load(out)) << "never written";
  EXPECT_EQ(out.heard, 42) << "left untouched";
  EXPECT_EQ(box.sequence(), 0u);
  shmtest::Record24 r{1, 2, -18.5f, -3.25f, 0.4f, 12};
  box.write(r);
  EXPECT_EQ(box.sequence(), 2u);
  ASSERT_TRUE(box.load(out));
  EXPECT_EQ(std::memcmp(&out, &r, sizeof r), 0);
  box.seq = 5;  // a writer that died halfway: readers give up ...
  out.heard = 42;
  EXPECT_FALSE(box.load(out));
  EXPECT_EQ(out.heard, 42);
  box.write(r);  // ... and the next write steps past the odd value
  EXPECT_EQ(box.sequence(), 8u);
  EXPECT_TRUE(box.load(out));
  box.hide();  // a slot changing hands: readers skip the old record ...
  EXPECT_FALSE(box.load(out));
  EXPECT_GT(box.sequence(), 8u) << "the sequence never goes back";
  // ... and a write begun before the hand-over can no longer commit; its
  // words stay hidden until the next write.
  const uint64_t busy = box.begin();
  box.hide();
  box.put(shmtest::Record24{9, 9, 9, 9, 9, 9});
  EXPECT_FALSE(box.commit(busy));
  EXPECT_FALSE(box.load(out));
  EXPECT_TRUE(box.write(r));
  ASSERT_TRUE(box.load(out));
  EXPECT_EQ(std::memcmp(&out, &r, sizeof r), 0);
}

TEST(ShmSeqBox, ReadersNeverAcceptATornRecordAcrossProcesses) {
  harness::Segment name("seqbox");
  Client owner(name.name());
  ASSERT_TRUE(owner.open(1'700'000'000));
  SeqBox<TrackInfo>* box = &owner.seg->slots[owner.slot].info;
  const uint64_t claimed = box->sequence();  // odd: hidden by the claim
  constexpr uint32_t kLast = 1000000;
  constexpr int kReaders = 2;

  Children kids;
  Pipe go, report;
  kids.start([&] {
    if (!go.wait()) return 1;
    for (uint32_t n = 1; n <= kLast; ++n) box->write(pattern(n));
    return 0;
  });
  for (int i = 0; i < kReaders; ++i) {
    kids.start([&] {
      if (!go.wait()) return 1;
      uint32_t last = 0, accepted = 0, torn = 0, backwards = 0;
      while (last != kLast) {
        TrackInfo t;
        uint32_t n = 0;
        if (!box->load(t)) continue;
        ++accepted;
        if (!consistent(t, n)) {
          ++torn;
          continue;
        }
        if (n < last) ++backwards;
        last = n;
      }
      report.send(ReaderReport{accepted, torn, backwards});  // one write: reports never interleave
      return 0;
    });
  }
  for (int i = 0; i < 1 + kReaders; ++i) go.signal();
  for (int i = 0; i < kReaders; ++i) {
    ReaderReport r{0, 1, 1};
    ASSERT_TRUE(report.receive(r));
    EXPECT_GT(r.accepted, 0u);
    EXPECT_EQ(r.torn, 0u);
    EXPECT_EQ(r.backwards, 0u);
  }
  for (int code : kids.finish()) EXPECT_EQ(code, 0);
  EXPECT_EQ(box->sequence(), claimed + 1 + 2u * kLast);
}
