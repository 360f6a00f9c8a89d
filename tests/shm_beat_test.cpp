// Times read from the segment may hold any value: a clock stepped back, a
// damaged or foreign word. Every age is taken without overflow, and a time
// further ahead than a limit counts as old, so nothing stays fresh for good.
// Also built with -fsanitize=undefined (shm_ubsan_tests).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/listing.h"

using namespace vuvir::shm;
using shmtest::RawMap;

namespace {

const long long kT0 = 1'700'000'000;

}  // namespace

// One slot of a full segment holds the beat under test; every other slot is
// held fresh by another process. Listed: shown by an editor. Taken: a
// newcomer takes it over (the holder, if alive, re-claims at its next beat).
TEST(ShmBeats, ListingAndTakeoverAtAnyBeat) {
  struct Case {
    const char* what;
    long long beat;
    bool listed, taken;
  };
  const long long now = kT0;
  const Case cases[] = {
      {"10 s old", now - 10, true, false},
      {"11 s old", now - 11, false, true},
      {"10 s ahead", now + 10, true, false},
      {"11 s ahead", now + 11, false, true},
      {"a day ahead", now + 86400, false, true},
      {"latest time", LLONG_MAX, false, true},
      {"earliest time", LLONG_MIN, false, true},
      {"zero", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Segment name("beats");
    {
      Client creator(name.name());
      ASSERT_TRUE(creator.open(now));
    }
    RawMap raw(name.name());
    Registry& r = raw.reg();
    TrackInfo t;
    std::memcpy(t.name, "Kick", 5);
    for (int k = 0; k < kSlotCount; ++k) {
      r.slots[k].owner = 1000 + k;
      r.slots[k].beat = k == 5 ? c.beat : now;
      r.slots[k].info.write(t);
    }
    LiveSlot live;
    EXPECT_EQ(readLiveSlot(r, 5, now, live), c.listed);
    LiveSlot all[kSlotCount];
    EXPECT_EQ(listLive(r, now, all), c.listed ? 64 : 63);

    Client newcomer(name.name());
    EXPECT_EQ(newcomer.open(now), c.taken);
    if (c.taken) {
      EXPECT_EQ(newcomer.slot, 5);
      EXPECT_EQ(r.slots[5].beat, now);
    }
  }
}

TEST(ShmBeats, RenameLockAtAnyTime) {
  struct Case {
    long long lock;
    bool sent;
  };
  const long long now = kT0;
  const Case cases[] = {
      {0, true},          {now - 2, false},  {now - 3, true},     {now + 2, false},
      {now + 3, true},    {LLONG_MAX, true}, {LLONG_MIN, true},   {-1, true},
  };
  harness::Segment name("beats_rename");
  Client receiver(name.name()), sender(name.name());
  ASSERT_TRUE(receiver.open(now));
  ASSERT_TRUE(sender.open(now));
  Slot& s = receiver.seg->slots[receiver.slot];
  for (const Case& c : cases) {
    s.renameLock = c.lock;
    EXPECT_EQ(sender.sendRename(receiver.slot, receiver.token, "Bass", now), c.sent) << c.lock;
    if (c.sent) {
      EXPECT_EQ(s.renameLock, 0);
    }
  }
}

// A segment of another layout is replaced once nobody has beaten for 31 s,
// and a lastBeat far ahead or at either end of the range is no heartbeat.
TEST(ShmBeats, OtherLayoutSegmentAtAnyLastBeat) {
  struct Case {
    long long lastBeat;
    bool replaced;
  };
  const long long now = shmtest::nowSeconds();
  const Case cases[] = {
      {now - 30, false}, {now - 31, true},     {now + 30, false},
      {now + 31, true},  {LLONG_MAX, true},    {LLONG_MIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastBeat);
    harness::Segment name("beats_segment");
    {
      RawMap raw(name.name(), kSegmentSize);
      Registry& r = raw.reg();
      r.magic = kMagic;
      r.headerVersion = 1;
      r.version = 3;
      r.ready = kMagic;
      r.lastBeat = c.lastBeat;
    }
    Client client(name.name());
    EXPECT_EQ(client.open(now), c.replaced);
    EXPECT_EQ(RawMap(name.name()).reg().version, c.replaced ? 4u : 3u);
  }
}
