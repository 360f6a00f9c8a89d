// The registry client on real segments shared by real processes: creation,
// slot claims and takeovers, the rules for stale and foreign segments, and
// racing openers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "shm_support.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/listing.h"
#include "vuvir/shm/owner_side.h"

using namespace vuvir::shm;
using shmtest::Children;
using shmtest::Pipe;
using shmtest::RawMap;

namespace {

const long long kT0 = 1'700'000'000;  // a fixed clock: tests age slots by passing later times

// Holds `count` clients of this process open at `now`; returns false unless
// they got slots first..first+count-1.
bool openMany(std::vector<std::unique_ptr<Client>>& out, const char* name, int count, long long now,
              int first) {
  for (int i = 0; i < count; ++i) {
    out.push_back(std::make_unique<Client>(name));
    if (!out.back()->open(now) || out.back()->slot != first + i) return false;
  }
  return true;
}

}  // namespace

TEST(ShmClient, FirstCreatorTakesSlotZeroAndSameProcessNeverTakesItsOwnStaleSlot) {
  harness::Segment name("first");
  Client a(name.name());
  ASSERT_TRUE(a.open(kT0));
  EXPECT_TRUE(a.opened);
  ASSERT_NE(a.seg, nullptr);
  EXPECT_EQ(a.slot, 0);
  EXPECT_NE(a.token, 0u);
  EXPECT_EQ(Client::localIds()[0], a.token);
  EXPECT_TRUE(a.open(kT0));  // already open: unchanged
  EXPECT_EQ(a.slot, 0);

  RawMap raw(name.name());
  ASSERT_EQ(raw.size(), kSegmentSize);
  Registry& r = raw.reg();
  EXPECT_EQ(r.magic, kMagic);
  EXPECT_EQ(r.ready, kMagic);
  EXPECT_EQ(r.headerVersion, 1u);
  EXPECT_EQ(r.version, 4u);
  EXPECT_EQ(r.lastBeat, kT0);
  EXPECT_EQ(r.slots[0].owner, a.token);
  EXPECT_EQ(r.slots[0].beat, kT0);

  // Slot 0 has been silent for 20 s, but it belongs to this process.
  Client b(name.name());
  ASSERT_TRUE(b.open(kT0 + 20));
  EXPECT_EQ(b.slot, 1);
  EXPECT_NE(b.token, a.token);
  EXPECT_EQ(r.slots[0].owner, a.token);

  EXPECT_TRUE(a.heartbeat(kT0 + 21));
  EXPECT_EQ(r.slots[0].beat, kT0 + 21);
  EXPECT_EQ(r.lastBeat, kT0 + 21);

  a.close();
  EXPECT_FALSE(a.opened);
  EXPECT_EQ(a.seg, nullptr);
  EXPECT_EQ(a.slot, -1);
  EXPECT_EQ(r.slots[0].owner, 0u);
  EXPECT_EQ(Client::localIds()[0], 0u);
  EXPECT_FALSE(a.heartbeat(kT0 + 22));
  a.close();  // closing twice does nothing
  b.close();
  EXPECT_EQ(r.slots[1].owner, 0u);
  EXPECT_TRUE(name.exists()) << "the segment stays after the last client";
}

// A holder that closes takes its record with it: the slot's next holder is
// never listed with the old name before it publishes its own.
TEST(ShmClient, AClosedSlotsRecordIsNeverShownUnderItsNextHolder) {
  harness::Segment name("closed_record");
  Client a(name.name());
  ASSERT_TRUE(a.open(kT0));
  TrackInfo old{};
  std::snprintf(old.name, sizeof old.name, "Old");
  ASSERT_TRUE(publishInfo(a, old));
  LiveSlot row;
  ASSERT_TRUE(readLiveSlot(*a.seg, 0, kT0, row));
  Client b(name.name());
  ASSERT_TRUE(b.open(kT0));  // keeps the segment mapped
  const Registry& r = *b.seg;
  a.close();
  TrackInfo left{};
  EXPECT_FALSE(r.slots[0].info.load(left)) << "the closed holder's record is still readable";
  Client c(name.name());
  ASSERT_TRUE(c.open(kT0));
  ASSERT_EQ(c.slot, 0);
  EXPECT_FALSE(readLiveSlot(r, 0, kT0, row)) << "listed before it published: " << row.info.name;
  b.close();
  c.close();
}

TEST(ShmClient, AnotherProcessTakesAStaleSlotAndTheResumedHolderMoves) {
  harness::Segment name("takeover");
  Children kids;
  Pipe fillerReady, releaseOne, released, takerDone, finish;

  Client a(name.name());
  ASSERT_TRUE(a.open(kT0));
  ASSERT_EQ(a.slot, 0);
  const uint64_t oldToken = a.token;

  // Another process fills every other slot, fresh at kT0 + 11.
  kids.start([&] {
    std::vector<std::unique_ptr<Client>> held;
    if (!openMany(held, name.name(), 63, kT0 + 11, 1)) return 1;
    fillerReady.signal();
    releaseOne.wait();
    held.back()->close();  // frees slot 63
    released.signal();
    finish.wait();
    return 0;
  });
  ASSERT_TRUE(fillerReady.wait());

  // A third process finds no free slot; slot 0 has been silent for 11 s.
  uint64_t takerToken = 0;
  Pipe tokenPipe;
  kids.start([&] {
    Client c(name.name());
    if (!c.open(kT0 + 11) || c.slot != 0) return 1;
    tokenPipe.send(c.token);
    finish.wait();
    return 0;
  });
  ASSERT_TRUE(tokenPipe.receive(takerToken));
  ASSERT_NE(takerToken, oldToken);

  RawMap raw(name.name());
  EXPECT_EQ(raw.reg().slots[0].owner, takerToken);
  TrackInfo unpublished;
  EXPECT_FALSE(raw.reg().slots[0].info.load(unpublished)) << "a taken slot reads as unpublished";

  // The old holder resumes: it notices, forgets the slot, stays open.
  EXPECT_FALSE(a.heartbeat(kT0 + 12));
  EXPECT_TRUE(a.opened);
  EXPECT_EQ(a.slot, -1);
  EXPECT_EQ(Client::localIds()[0], 0u);
  EXPECT_FALSE(a.heartbeat(kT0 + 12)) << "every slot is held and fresh";
  EXPECT_EQ(raw.reg().slots[0].owner, takerToken);

  releaseOne.signal();
  ASSERT_TRUE(released.wait());
  EXPECT_TRUE(a.heartbeat(kT0 + 12));
  EXPECT_EQ(a.slot, 63);
  EXPECT_EQ(raw.reg().slots[63].owner, a.token);
  EXPECT_EQ(Client::localIds()[63], a.token);

  // Closing releases only the slot it holds now.
  a.close();
  EXPECT_EQ(raw.reg().slots[63].owner, 0u);
  EXPECT_EQ(raw.reg().slots[0].owner, takerToken);

  finish.signal();
  finish.signal();
  for (int code : kids.finish()) EXPECT_EQ(code, 0);
}

TEST(ShmClient, SixtyFourHeldSlotsMakeOpenFailUntilOneGoesStale) {
  harness::Segment name("full");
  Children kids;
  Pipe ready, finish;
  kids.start([&] {
    std::vector<std::unique_ptr<Client>> held;
    if (!openMany(held, name.name(), 64, kT0, 0)) return 1;
    // A 65th client of the same process never takes its own stale slots.
    Client extra(name.name());
    if (extra.open(kT0 + 100)) return 2;
    ready.signal();
    finish.wait();
    return 0;
  });
  ASSERT_TRUE(ready.wait());

  Client c(name.name());
  EXPECT_FALSE(c.open(kT0 + 10));
  EXPECT_FALSE(c.opened);
  EXPECT_EQ(c.seg, nullptr);
  EXPECT_EQ(c.slot, -1);
  EXPECT_TRUE(name.exists());
  // Eleven seconds of silence: the lowest stale slot is taken over.
  EXPECT_TRUE(c.open(kT0 + 11));
  EXPECT_EQ(c.slot, 0);

  finish.signal();
  for (int code : kids.finish()) EXPECT_EQ(code, 0);
}

TEST(ShmClient, ProcessesRacingToCreateAndClaimAllGetDistinctSlots) {
  constexpr int kProcesses = 12;
  for (int round = 0; round < 3; ++round) {
    harness::Segment name("race");
    Children kids;
    Pipe go, results, finish;
    for (int i = 0; i < kProcesses; ++i) {
      kids.start([&] {
        if (!go.wait()) return 1;
        Client c(name.name());
        int32_t got = c.open(shmtest::nowSeconds()) ? c.slot.load() : -1;
        results.send(got);
        finish.wait();
        return 0;
      });
    }
    // One byte each, written at once: the processes start together.
    for (int i = 0; i < kProcesses; ++i) go.signal();
    std::set<int32_t> slots;
    for (int i = 0; i < kProcesses; ++i) {
      int32_t s = -2;
      ASSERT_TRUE(results.receive(s));
      EXPECT_GE(s, 0);
      slots.insert(s);
    }
    // Claims go in ascending order and nobody releases: exactly 0..N-1.
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(kProcesses));
    EXPECT_EQ(*slots.begin(), 0);
    EXPECT_EQ(*slots.rbegin(), kProcesses - 1);
    for (int i = 0; i < kProcesses; ++i) finish.signal();
    for (int code : kids.finish()) EXPECT_EQ(code, 0);
  }
}

// Segments found at open: what a client does with one it cannot use. The
// clock passed to open is the real one, moved on by `objectAge` to judge the
// object as made that long ago (its change time is the real time now).
TEST(ShmClient, StaleAndForeignSegmentRules) {
  struct Case {
    const char* what;
    std::size_t size;
    uint32_t magic, headerVersion, version, ready;
    long long lastBeatAge;  // -1: lastBeat 0
    long long objectAge;
    bool opens;             // the client ends up open on a fresh segment
    bool leftAlone;         // otherwise: the old segment is still there, untouched
  };
  const Case cases[] = {
      {"unfinished, silent 40 s", kSegmentSize, 0, 1, 0, 0, 40, 0, true, false},
      {"unfinished, lastBeat 0, just made", kSegmentSize, 0, 1, 0, 0, -1, 0, false, true},
      {"unfinished, lastBeat 0, made 5 s ago", kSegmentSize, 0, 1, 0, 0, -1, 5, true, false},
      {"unfinished, silent 30 s, just made", kSegmentSize, 0, 1, 0, 0, 30, 0, false, true},
      {"version 3, idle 31 s", kSegmentSize, kMagic, 1, 3, kMagic, 31, 0, true, false},
      {"version 3, idle 30 s, made long ago", kSegmentSize, kMagic, 1, 3, kMagic, 30, 1000, false, true},
      {"version 5, header 2, idle 1000 s", kSegmentSize, kMagic, 2, 5, kMagic, 1000, 1000, false, true},
      {"version 4, too small, just made", 1024, kMagic, 1, 4, kMagic, 1000, 0, false, true},
      {"version 4, too small, made 5 s ago", 1024, kMagic, 1, 4, kMagic, 1000, 5, true, false},
      {"version 4, never ready, just made", kSegmentSize, kMagic, 1, 4, 0, 1000, 0, false, true},
      {"version 4, never ready, made 5 s ago", kSegmentSize, kMagic, 1, 4, 0, 1000, 5, true, false},
      {"below 64 bytes, just made", 32, 0, 0, 0, 0, -1, 0, false, true},
      {"below 64 bytes, made 5 s ago", 32, 0, 0, 0, 0, -1, 5, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    harness::Segment name("stale");
    const long long now = shmtest::nowSeconds() + c.objectAge;
    {
      RawMap raw(name.name(), c.size);
      if (c.size >= 64) {
        Registry& r = raw.reg();
        r.magic = c.magic;
        r.headerVersion = c.headerVersion;
        r.version = c.version;
        r.ready = c.ready;
        r.lastBeat = c.lastBeatAge < 0 ? 0 : now - c.lastBeatAge;
        r.captureAllGen = 77;  // a marker that a recreated segment would lose
      }
    }
    Client client(name.name());
    EXPECT_EQ(client.open(now), c.opens);
    EXPECT_EQ(client.opened, c.opens);
    ASSERT_TRUE(name.exists());
    RawMap after(name.name());
    if (c.opens) {
      EXPECT_EQ(client.slot, 0);
      EXPECT_EQ(after.size(), kSegmentSize);
      EXPECT_EQ(after.reg().version, 4u);
      EXPECT_EQ(after.reg().magic, kMagic);
      EXPECT_EQ(after.reg().captureAllGen, 0u);
      EXPECT_EQ(after.reg().lastBeat, now);
    } else if (c.leftAlone) {
      EXPECT_EQ(client.seg, nullptr);
      EXPECT_EQ(after.size(), c.size);
      if (c.size >= 64) {
        EXPECT_EQ(after.reg().version, c.version);
        EXPECT_EQ(after.reg().captureAllGen, 77u);
      }
    }
  }
}

namespace {

// What the first instance on the machine leaves when it dies while it
// creates the segment, made as it makes it (owner-only): the object without
// a size; sized and zeroed; the header written but not marked ready.
enum class HalfMade { NoSize, Zeroed, NotReady };

void leaveHalfMade(const char* name, HalfMade step, long long now) {
  namespace bip = boost::interprocess;
  bip::shared_memory_object obj(bip::create_only, name, bip::read_write, bip::permissions(0600));
  if (step == HalfMade::NoSize) return;
  obj.truncate(static_cast<bip::offset_t>(kSegmentSize));
  bip::mapped_region region(obj, bip::read_write);
  Registry* r = new (region.get_address()) Registry;
  if (step == HalfMade::Zeroed) return;
  r->version = kLayoutVersion;
  r->lastBeat = now;
  r->magic = kMagic;
}

}  // namespace

// The first instance on the machine killed while it creates the segment: the
// object it leaves (no size, no magic, or not ready) must not keep every
// later instance alone for good.
TEST(ShmClient, ACreatorKilledHalfWayIsReplacedOnceItsWindowIsLongPast) {
  for (HalfMade step : {HalfMade::NoSize, HalfMade::Zeroed, HalfMade::NotReady}) {
    SCOPED_TRACE(static_cast<int>(step));
    harness::Segment name("killed_creator");
    leaveHalfMade(name.name(), step, shmtest::nowSeconds());
    ASSERT_TRUE(name.exists());

    // Just after, nobody can tell a dead creator from a slow one: the
    // object stays, and the newcomer works alone for now.
    Client early(name.name());
    EXPECT_FALSE(early.open(shmtest::nowSeconds()));
    ASSERT_TRUE(name.exists());

    // Long after its creator's window, the object is stale: removed and made
    // anew, and every later instance shares the fresh segment.
    const long long later = shmtest::nowSeconds() + kStaleCreatorAge;
    Client a(name.name()), b(name.name());
    ASSERT_TRUE(a.open(later));
    EXPECT_EQ(a.slot, 0);
    Children kids;
    Pipe got;
    kids.start([&] {
      Client other(name.name());
      got.send(other.open(later) ? other.slot.load() : -1);
      return 0;
    });
    int32_t otherSlot = -2;
    ASSERT_TRUE(got.receive(otherSlot));
    EXPECT_EQ(otherSlot, 1) << "another process joins the new segment";
    for (int code : kids.finish()) EXPECT_EQ(code, 0);
    RawMap raw(name.name());
    EXPECT_EQ(raw.size(), kSegmentSize);
    EXPECT_EQ(raw.reg().ready, kMagic);
  }
}

namespace {

// A finished, current segment as another process would have made it, with
// the given mode and owner (root only: an owner other than this account).
void forgeSegment(const char* name, mode_t mode, uid_t owner = ::geteuid()) {
  {
    RawMap raw(name, kSegmentSize);
    Registry& r = raw.reg();
    r.magic = kMagic;
    r.headerVersion = kHeaderVersion;
    r.version = kLayoutVersion;
    r.ready = kMagic;
    r.lastBeat = shmtest::nowSeconds();
  }
  const std::string path = std::string("/dev/shm/") + name;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  if (owner != ::geteuid()) {
    ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
  }
}

mode_t modeOf(const char* name) {
  struct stat st {};
  return ::stat((std::string("/dev/shm/") + name).c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

}  // namespace

// Only this account's segments, written by nobody else, are joined: another
// account could otherwise rename and lock this account's tracks, read their
// names, or shrink the segment under a live mapping (a SIGBUS in the host).
// A refused segment is left as it is and the instance works alone.
TEST(ShmClient, SegmentsOfOtherAccountsOrOpenToThemAreNeverJoined) {
  // Made owner-only whatever the umask.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    harness::Segment name("private");
    const mode_t before = ::umask(mask);
    Client c(name.name());
    const bool opened = c.open(shmtest::nowSeconds());
    ::umask(before);
    EXPECT_TRUE(opened) << mask;
    EXPECT_EQ(modeOf(name.name()), 0600u) << mask;
  }

  struct Case {
    const char* what;
    mode_t mode;
    bool otherOwner;
    bool joined;
  };
  const Case cases[] = {
      {"ours, 0644 (an older build's)", 0644, false, true},
      {"ours, writable by all (0666)", 0666, false, false},
      {"ours, writable by the group (0620)", 0620, false, false},
      {"another account's, 0600", 0600, true, false},
      {"another account's, writable by all", 0666, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherOwner && ::geteuid() != 0) {
      std::printf("[ SKIPPED  ] %s: only root can give a segment to another account\n", c.what);
      continue;
    }
    harness::Segment name("foreign");
    forgeSegment(name.name(), c.mode, c.otherOwner ? 65534 : ::geteuid());
    Client client(name.name());
    EXPECT_EQ(client.open(shmtest::nowSeconds()), c.joined);
    if (c.joined) {
      EXPECT_EQ(modeOf(name.name()), 0600u) << "others may no longer read it";
    } else {
      EXPECT_EQ(client.seg, nullptr);
      EXPECT_EQ(modeOf(name.name()), c.mode) << "left as it is";
      EXPECT_EQ(RawMap(name.name()).reg().slots[0].owner, 0u) << "no slot taken";
    }
  }
}
