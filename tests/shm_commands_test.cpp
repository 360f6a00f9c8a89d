// The sending side (command words, group counters) and the reading side
// (liveness, published values as shown) of the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "shm_support.h"
#include "vuvir/analysis.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/listing.h"
#include "vuvir/shm/owner_side.h"

using namespace vuvir::shm;
using shmtest::Children;
using shmtest::Pipe;
using shmtest::RawMap;

namespace {

// The clock is a parameter of the calls under test, so slot ages come out exact however slowly the
// test runs.
const long long kT0 = 1'700'000'000;

// What a test does while a sender or a holder is stopped at a test step.
std::function<void()> gWhileStopped;
// Installed as the test hook inside a send or a publish. It runs the stored action at most once:
// the action is moved out and the global cleared before the call, so a send or publish made by the
// action itself that reaches the hook again finds nothing to run.
void stopOnce(int) {
  auto f = std::move(gWhileStopped);
  // A moved-from std::function is valid but its content is unspecified, so it has to be emptied
  // explicitly for the check to mean anything on a second call.
  gWhileStopped = nullptr;
  if (f) f();
}

}  // namespace

TEST(ShmCommands, TwoSendersRaiseTheSequenceByTwoAndOnlyTheLaterIsCarriedOut) {
  harness::Segment name("cmd_two");
  Client owner(name.name());
  ASSERT_TRUE(owner.open(kT0));
  const int k = owner.slot;
  const uint64_t token = owner.token;
  // The claim itself moves the sequence, so counts are taken relative to what the owner had
  // already seen, not to zero.
  const uint32_t before = owner.seenCmd;

  Children kids;
  Pipe first, second;
  kids.start([&] {
    Client editor(name.name());
    if (!editor.open(kT0)) return 1;
    // Each failing step returns its own exit code, 1 for the open and 2 for the post, since the
    // parent learns of a failure in the child only through that code.
    if (!postCommand(usableSegment(editor), k, token, Cmd::SetMode, 7)) return 2;
    first.signal();
    return 0;
  });
  // The second sender starts only after this, so SetMode is certainly in the word when Capture
  // replaces it.
  ASSERT_TRUE(first.wait());
  kids.start([&] {
    Client editor(name.name());
    if (!editor.open(kT0)) return 1;
    if (!postCommand(usableSegment(editor), k, token, Cmd::Capture, 0)) return 2;
    second.signal();
    return 0;
  });
  ASSERT_TRUE(second.wait());
  for (int code : kids.finish()) EXPECT_EQ(code, 0);

  const uint64_t w = owner.seg->slots[k].cmd;
  // The word has room for one command, so Capture overwrote SetMode, yet both posts show in the
  // sequence: before + 1, then before + 2.
  EXPECT_EQ(commandSeq(w), before + 2);
  EXPECT_EQ((w >> 16) & 0xFFFF, 0u) << "bits 16-31 stay zero";
  Cmd code = Cmd::None;
  uint8_t arg = 0;
  EXPECT_TRUE(takeCommand(owner, code, arg));
  EXPECT_EQ(code, Cmd::Capture);
  EXPECT_FALSE(takeCommand(owner, code, arg)) << "acted on once";
  // Lock commands travel in a word of their own, which the two posts to cmd must leave as the
  // claim set it.
  EXPECT_EQ(commandSeq(owner.seg->slots[k].lockCmd), owner.seenLockCmd) << "no lock was sent";

  // SetMode 7 arrives as written; the owner reads 7 as Sustained.
  ASSERT_TRUE(postCommand(owner.seg, k, token, Cmd::SetMode, 7));
  EXPECT_TRUE(takeCommand(owner, code, arg));
  EXPECT_EQ(code, Cmd::SetMode);
  EXPECT_EQ(arg, 7u);
  EXPECT_EQ(vuvir::clampMode(arg), vuvir::Mode::Sustained);
}

// Sender 0 posts to lockCmd and the other two compete for cmd, while the owner takes nothing. If a
// post were a separate read and write, two senders could read the same sequence and one step would
// vanish, leaving the final count short.
TEST(ShmCommands, ConcurrentSendersLoseNoSequenceStep) {
  harness::Segment name("cmd_race");
  Client owner(name.name());
  ASSERT_TRUE(owner.open(kT0));
  const int k = owner.slot;
  const uint64_t token = owner.token;
  const uint32_t cmd0 = owner.seenCmd, lock0 = owner.seenLockCmd;
  constexpr int kSenders = 3, kEach = 3000;
  Children kids;
  Pipe go;
  for (int i = 0; i < kSenders; ++i) {
    kids.start([&, i] {
      Client editor(name.name());
      if (!editor.open(kT0) || !go.wait()) return 1;
      for (int n = 0; n < kEach; ++n) {
        if (!postCommand(editor.seg, k, token, i == 0 ? Cmd::Lock : Cmd::Cancel, n & 1)) return 2;
      }
      return 0;
    });
  }
  // One signal per child, because each wait uses up one.
  for (int i = 0; i < kSenders; ++i) go.signal();
  for (int code : kids.finish()) EXPECT_EQ(code, 0);
  // Two senders with 3000 posts each must move cmd by exactly 6000. The single Lock sender moves
  // lockCmd by 3000.
  EXPECT_EQ(commandSeq(owner.seg->slots[k].cmd), cmd0 + uint32_t{(kSenders - 1) * kEach});
  EXPECT_EQ(commandCode(owner.seg->slots[k].cmd), Cmd::Cancel);
  EXPECT_EQ(commandSeq(owner.seg->slots[k].lockCmd), lock0 + uint32_t{kEach});
  EXPECT_EQ(commandCode(owner.seg->slots[k].lockCmd), Cmd::Lock);
}

TEST(ShmCommands, OwnerCheckAndClaimTakesPendingCommandsAsHandled) {
  harness::Segment name("cmd_owner");
  Client a(name.name()), editor(name.name());
  ASSERT_TRUE(a.open(kT0));
  ASSERT_TRUE(editor.open(kT0));
  Slot& s = a.seg->slots[a.slot];
  // Read after the claim and before any post, as the base from which the expected words are
  // computed below.
  const uint64_t claimedCmd = s.cmd, claimedLockCmd = s.lockCmd;
  ASSERT_TRUE(postCommand(editor.seg, a.slot, a.token, Cmd::Lock, 1));
  ASSERT_TRUE(postCommand(editor.seg, a.slot, a.token, Cmd::Revert, 0));
  const uint64_t cmd = s.cmd, lockCmd = s.lockCmd;
  EXPECT_EQ(lockCmd, nextCommandWord(claimedLockCmd, Cmd::Lock, 1));
  EXPECT_EQ(cmd, nextCommandWord(claimedCmd, Cmd::Revert, 0));
  // The low half holds the command and its argument: Lock is 5 in bits 8 to 15 and the argument 1
  // fills the low byte, giving 0x501. The sequence sits above, in the upper 32 bits.
  EXPECT_EQ(lockCmd & 0xFFFFFFFF, 0x501u);

  // Four refusals: a token that is not the owner's, an index on either side of the valid 0 to 63,
  // and no segment. The two comparisons after them show that a refused post leaves both words
  // untouched.
  EXPECT_FALSE(postCommand(editor.seg, a.slot, a.token + 1, Cmd::Capture, 0));
  EXPECT_FALSE(postCommand(editor.seg, -1, a.token, Cmd::Capture, 0));
  EXPECT_FALSE(postCommand(editor.seg, 64, a.token, Cmd::Capture, 0));
  EXPECT_FALSE(postCommand(nullptr, a.slot, a.token, Cmd::Capture, 0));
  EXPECT_EQ(s.cmd, cmd);
  EXPECT_EQ(s.lockCmd, lockCmd);

  // The next holder of the slot never carries out what was left for a.
  const int k = a.slot;
  // Closing sets the owner field to 0, so a post with token 0 would match it by plain comparison.
  // Zero has to be refused in its own right.
  a.close();
  EXPECT_FALSE(postCommand(editor.seg, k, 0, Cmd::Capture, 0)) << "a free slot has no owner to address";
  Client b(name.name());
  ASSERT_TRUE(b.open(kT0));
  ASSERT_EQ(b.slot, k);
  // Its claim stepped both words on past what was left.
  EXPECT_EQ(b.seenCmd, commandSeq(cmd) + 1);
  EXPECT_EQ(b.seenLockCmd, commandSeq(lockCmd) + 1);
  Cmd code = Cmd::None;
  uint8_t arg = 0;
  EXPECT_FALSE(takeCommand(b, code, arg));
}

// A sender stopped between its owner check and its write (a debugger, a
// stall) while the slot changes hands: neither a command nor a rename meant
// for the old holder reaches the new one, and the sender is told it was not
// delivered.
TEST(ShmCommands, ASendStoppedAfterItsOwnerCheckNeverReachesTheNextHolder) {
  harness::Segment name("cmd_stopped");
  Client editor(name.name());
  ASSERT_TRUE(editor.open(kT0));
  for (const char* action : {"lock", "capture", "rename"}) {
    SCOPED_TRACE(action);
    Client a(name.name()), b(name.name());
    ASSERT_TRUE(a.open(kT0));
    const int k = a.slot;
    const uint64_t old = a.token;
    // Runs inside the post call, after the sender has checked the old token. The close frees slot
    // k and b claims the lowest free slot, which is the same one; the ASSERT on b.slot below
    // confirms it.
    gWhileStopped = [&] {
      a.close();
      EXPECT_TRUE(b.open(kT0));
    };
    testBeforeCommandWrite = stopOnce;
    // Starts as true so that an action matching none of the branches fails the test instead of
    // passing as undelivered.
    bool sent = true;
    if (std::strcmp(action, "lock") == 0) sent = postCommand(editor.seg, k, old, Cmd::Lock, 1);
    if (std::strcmp(action, "capture") == 0) sent = postCommand(editor.seg, k, old, Cmd::Capture, 0);
    if (std::strcmp(action, "rename") == 0) sent = postRename(editor.seg, k, old, "Old", kT0);
    // The hook is a global: it must be gone before the ordinary post at the end of the round and
    // before other tests run.
    testBeforeCommandWrite = nullptr;
    ASSERT_EQ(b.slot, k);
    EXPECT_FALSE(sent);
    Cmd code = Cmd::None;
    uint8_t arg = 0;
    char name40[kNameBytes];
    // Both words are checked because Lock goes to lockCmd and Capture to cmd.
    EXPECT_FALSE(takeLockCommand(b, code, arg));
    EXPECT_FALSE(takeCommand(b, code, arg));
    EXPECT_FALSE(b.takeRename(name40));
    // A lock left behind would make the new holder refuse renames until it was 3 s old.
    EXPECT_EQ(editor.seg->slots[k].renameLock, 0) << "the rename lock was given back";
    // The new holder is reached as ever.
    EXPECT_TRUE(postCommand(editor.seg, k, b.token, Cmd::Lock, 1));
    EXPECT_TRUE(takeLockCommand(b, code, arg));
  }
}

TEST(ShmCommands, GroupCounters) {
  harness::Segment name("group");
  Client c(name.name());
  ASSERT_TRUE(c.open(kT0));
  Registry& r = *c.seg;
  EXPECT_TRUE(captureAll(usableSegment(c), kT0 + 5));
  EXPECT_EQ(r.captureAllTime, kT0 + 5);
  EXPECT_EQ(r.captureAllGen, 1u);
  EXPECT_TRUE(captureAll(c.seg, kT0 + 6));
  EXPECT_EQ(r.captureAllGen, 2u);
  EXPECT_TRUE(cancelAll(c.seg));
  EXPECT_EQ(r.cancelAllGen, 1u);
  EXPECT_TRUE(revertAll(c.seg, false));
  // The batch records the capture generation the revert refers to: two captures came before, so it
  // is 2. The flag passed in ends up in revertAllApplied as 0 or 1.
  EXPECT_EQ(r.revertAllBatch, 2u);
  EXPECT_EQ(r.revertAllApplied, 0u);
  EXPECT_EQ(r.revertAllGen, 1u);
  EXPECT_TRUE(revertAll(c.seg, true));
  EXPECT_EQ(r.revertAllApplied, 1u);
  EXPECT_EQ(r.revertAllGen, 2u);

  // A client that was never opened yields a null segment, which the senders accept and answer with
  // false, so callers can pass usableSegment straight through.
  Client closed(name.name());
  EXPECT_EQ(usableSegment(closed), nullptr);
  EXPECT_FALSE(captureAll(usableSegment(closed), kT0));
  EXPECT_FALSE(cancelAll(nullptr));
  EXPECT_FALSE(revertAll(nullptr, true));
  EXPECT_EQ(r.captureAllGen, 2u);
}

TEST(ShmOwnerSide, CommandsCountersAndPublishingGoOnlyToTheHolder) {
  harness::Segment name("owner_side");
  Client a(name.name()), editor(name.name());
  Cmd code = Cmd::None;
  uint8_t arg = 0;
  EXPECT_FALSE(takeCommand(a, code, arg)) << "not open";
  EXPECT_EQ(readGroupCounters(a).captureAllGen, 0u);
  ASSERT_TRUE(a.open(kT0));
  ASSERT_TRUE(editor.open(kT0));
  EXPECT_FALSE(takeCommand(a, code, arg));
  EXPECT_FALSE(takeLockCommand(a, code, arg));

  ASSERT_TRUE(postCommand(editor.seg, a.slot, a.token, Cmd::SetMode, 2));
  ASSERT_TRUE(postCommand(editor.seg, a.slot, a.token, Cmd::Lock, 1));
  // Lock was posted last but is read first: the two words are independent, and taking one neither
  // hides nor consumes the other.
  EXPECT_TRUE(takeLockCommand(a, code, arg));
  EXPECT_EQ(code, Cmd::Lock);
  EXPECT_EQ(arg, 1);
  EXPECT_FALSE(takeLockCommand(a, code, arg));
  EXPECT_TRUE(takeCommand(a, code, arg));
  EXPECT_EQ(code, Cmd::SetMode);
  EXPECT_EQ(arg, 2);
  EXPECT_FALSE(takeCommand(a, code, arg));

  captureAll(editor.seg, kT0 + 3);
  revertAll(editor.seg, true);
  const GroupCounters g = readGroupCounters(a);
  EXPECT_EQ(g.captureAllGen, 1u);
  EXPECT_EQ(g.captureAllTime, kT0 + 3);
  EXPECT_EQ(g.revertAllGen, 1u);
  EXPECT_EQ(g.revertAllBatch, 1u);
  EXPECT_EQ(g.revertAllApplied, 1u);

  TrackInfo row;
  row.mode = 2;
  EXPECT_TRUE(publishInfo(a, row));
  LiveSlot live;
  ASSERT_TRUE(readLiveSlot(*editor.seg, a.slot, kT0, live));
  EXPECT_EQ(live.info.mode, 2);
  EXPECT_EQ(live.owner, a.token);

  // Lock all from an editor: its own row is locked directly, not posted.
  struct Ref {
    int slot;
    uint64_t owner;
    bool isThis;
  };
  // Only the second entry can be posted to: the first is the editor itself, the third has no slot,
  // and token 99 does not own slot 5. Hence the result of 1. The final false arrives as argument
  // 0.
  const Ref refs[] = {{editor.slot, editor.token, true}, {a.slot, a.token, false}, {-1, 0, false},
                      {5, 99, false}};
  EXPECT_EQ(postLockAll(editor.seg, refs, 4, false), 1);
  EXPECT_EQ(commandSeq(editor.seg->slots[editor.slot].lockCmd), editor.seenLockCmd);
  EXPECT_TRUE(takeLockCommand(a, code, arg));
  EXPECT_EQ(arg, 0);

  // Taken over: nothing more is read from or written to the slot.
  a.seg->slots[a.slot].owner = 12345;
  ASSERT_TRUE(postCommand(editor.seg, a.slot, 12345, Cmd::Capture, 0));
  EXPECT_FALSE(takeCommand(a, code, arg));
  EXPECT_FALSE(publishInfo(a, row));
}

// A holder stopped inside its publish, after its owner check, while its
// slot was taken over: its row never shows under the new holder's token.
TEST(ShmOwnerSide, AHolderStoppedInItsPublishNeverShowsItsRowInTheNextHoldersSlot) {
  harness::Segment name("publish_stopped");
  Client a(name.name()), editor(name.name());
  ASSERT_TRUE(a.open(kT0));
  ASSERT_TRUE(editor.open(kT0));
  const int k = a.slot;
  Slot& slot = editor.seg->slots[k];
  TrackInfo mine, theirs;
  std::strcpy(mine.name, "Old");
  std::strcpy(theirs.name, "Newcomer");
  ASSERT_TRUE(publishInfo(a, mine));
  // What a newcomer in another process does once a's beat has gone stale:
  // takes the slot, hides the old record, publishes its own row.
  gWhileStopped = [&] {
    storeWord(slot.owner, uint64_t{0x5EC0DD});
    slot.info.hide();
    slot.info.write(theirs);
  };
  testBeforePublish = stopOnce;
  // The hook changes the owner in the middle of this call, and the publish must report that the
  // row did not go out.
  EXPECT_FALSE(publishInfo(a, mine));
  testBeforePublish = nullptr;
  LiveSlot live;
  // Being unlisted for a moment is acceptable here, since the interrupted publish may have
  // disturbed the record. Showing "Old" under the new token is not.
  if (readLiveSlot(*editor.seg, k, kT0, live)) {
    EXPECT_STREQ(live.info.name, "Newcomer");
  }
  // Whatever state the interrupted publish left, one ordinary write must make the record readable
  // again.
  slot.info.write(theirs);  // the newcomer's next publish
  ASSERT_TRUE(readLiveSlot(*editor.seg, k, kT0, live));
  EXPECT_STREQ(live.info.name, "Newcomer");
  EXPECT_EQ(live.owner, 0x5EC0DDu);
}

TEST(ShmListing, LivenessRule) {
  harness::Segment name("live");
  Client c(name.name());
  ASSERT_TRUE(c.open(kT0));
  RawMap raw(name.name());
  Registry& r = raw.reg();
  const long long now = kT0 + 100;
  LiveSlot live[kSlotCount];
  EXPECT_EQ(listLive(r, kT0, live), 0) << "a claimed slot is not listed before it publishes";
  TrackInfo t;
  std::memcpy(t.name, "Kick", 5);
  // slot: owner, beat age, record state
  enum Rec { Never, Written, Busy };
  struct Case {
    int slot;
    uint64_t owner;
    long long age;
    Rec rec;
    bool listed;
  };
  // The limit is inclusive: 10 s old is listed, 11 s is not. Owner 0 means a free slot, even with
  // a fresh beat and a written record. An age of -3 is a beat 3 s ahead of now, which still counts
  // as fresh.
  const Case cases[] = {
      {2, 11, 10, Written, true},  {3, 12, 11, Written, false}, {4, 0, 0, Written, false},
      {5, 13, 0, Never, false},    {6, 14, 0, Busy, false},     {9, 15, -3, Written, true},
  };
  r.slots[0].owner = 0;  // the client's own slot: free it, it never published
  for (const Case& cs : cases) {
    Slot& s = r.slots[cs.slot];
    s.owner = cs.owner;
    s.beat = now - cs.age;
    if (cs.rec != Never) s.info.write(t);
    if (cs.rec == Busy) s.info.seq |= 1;
  }
  const int n = listLive(r, now, live);
  // Results are packed to the front in slot order, so slots 2 and 9 land at indexes 0 and 1.
  ASSERT_EQ(n, 2);
  EXPECT_EQ(live[0].slot, 2);
  EXPECT_EQ(live[0].owner, 11u);
  EXPECT_STREQ(live[0].info.name, "Kick");
  EXPECT_EQ(live[1].slot, 9);
  for (const Case& cs : cases) {
    LiveSlot one;
    EXPECT_EQ(readLiveSlot(r, cs.slot, now, one), cs.listed) << "slot " << cs.slot;
  }
  LiveSlot out;
  EXPECT_FALSE(readLiveSlot(r, 64, now, out));

  // A name that fills all 40 bytes is shown cut to 39.
  std::memset(t.name, 'n', sizeof t.name);
  r.slots[2].info.write(t);
  ASSERT_TRUE(readLiveSlot(r, 2, now, out));
  EXPECT_EQ(std::strlen(out.info.name), 39u);
}

TEST(ShmListing, PublishedValuesAreLimitedForShowing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int32_t mode, capture;
    float progress, gain, trim;
    int32_t heard, stagedAs;
    int32_t wantMode, wantCapture;
    float wantProgress, wantGain, wantTrim;
    int32_t wantHeard, wantStaged;
  };
  // Mode, heard and stagedAs are held to 0..2, progress to 0..1, gain and trim to -60..60. In the
  // first row 7 becomes 2, 1.7 becomes 1, 80 becomes 60 and -80 becomes -60. NaN and infinities
  // become 0, not the nearest limit. Capture is not clamped: 2 and -1 both become 0.
  const Case cases[] = {
      {7, 2, 1.7f, 80, -80, 9, -1, 2, 0, 1, 60, -60, 2, 0},
      {-3, 1, -0.2f, nan, inf, 1, 2, 0, 1, 0, 0, 0, 1, 2},
      {1, 0, nan, -12.5f, 3, 0, 1, 1, 0, 0, -12.5f, 3, 0, 1},
      {2, -1, 0.25f, -inf, nan, 2, 3, 2, 0, 0.25f, 0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    TrackInfo t;
    t.mode = c.mode;
    t.capture = c.capture;
    t.progress = c.progress;
    t.gainDb = c.gain;
    t.trimDb = c.trim;
    t.heard = c.heard;
    t.stagedAs = c.stagedAs;
    // Flags are plain integers in the segment, and a nonzero value of either sign reads as true.
    // peakHeld is left at its default to show the false case.
    t.hasResult = 5;
    t.locked = -1;
    t.canRevert = 1;
    const ShownRow r = shownRow(t);
    EXPECT_EQ(r.mode, c.wantMode);
    EXPECT_EQ(r.capture, c.wantCapture);
    EXPECT_EQ(r.progress, c.wantProgress);
    EXPECT_EQ(r.gainDb, c.wantGain);
    EXPECT_EQ(r.trimDb, c.wantTrim);
    EXPECT_EQ(r.heard, c.wantHeard);
    EXPECT_EQ(r.stagedAs, c.wantStaged);
    EXPECT_TRUE(r.hasResult);
    EXPECT_TRUE(r.locked);
    EXPECT_FALSE(r.peakHeld);
  }
  TrackInfo named;
  // Nine bytes are copied: "Bass", its NUL and "junk". Index 5 held the j, so a zero there shows
  // the tail was cleared rather than merely hidden behind the terminator.
  std::memcpy(named.name, "Bass\0junk", 9);
  EXPECT_STREQ(shownRow(named).name, "Bass");
  EXPECT_EQ(shownRow(named).name[5], 0) << "nothing after the first NUL is kept";
}

TEST(ShmListing, GroupFlags) {
  struct R {
    int32_t capture;
    bool inGroup, groupApplied, locked;
  };
  struct Case {
    const char* what;
    std::vector<R> rows;
    bool staged, redo, unlocked, capturing;
  };
  // Locked rows do not count for the group. It is staged if an unlocked row is in it, and redo
  // also needs every such row to have let go of the capture, so one applied row in the mixed case
  // turns redo off. Capturing does look at locked rows: in the second group case the capturing row
  // is locked and outside the group.
  const Case cases[] = {
      {"no rows", {}, false, false, false, false},
      {"none in the group", {{0, false, false, false}}, false, false, true, false},
      {"in the group, holds the capture", {{0, true, true, false}, {1, false, false, true}}, true, false, true, true},
      {"in the group, reverted", {{0, true, false, false}}, true, true, true, false},
      {"mixed: one still holds it", {{0, true, false, false}, {0, true, true, false}}, true, false, true, false},
      {"only locked rows in the group", {{0, true, false, true}}, false, false, false, false},
  };
  for (const Case& c : cases) {
    // With no rows the count is 0 and data() may be null, so the pointer must not be read in that
    // case.
    const GroupFlags f = groupFlags(c.rows.data(), c.rows.size());
    EXPECT_EQ(f.groupStaged, c.staged) << c.what;
    EXPECT_EQ(f.groupRedo, c.redo) << c.what;
    EXPECT_EQ(f.anyUnlocked, c.unlocked) << c.what;
    EXPECT_EQ(f.anyCapturing, c.capturing) << c.what;
  }
}
