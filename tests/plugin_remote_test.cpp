// The instance's registry step, driven by its idle step, with a second client
// on the same test segment playing the other editors on the machine: group
// actions (Capture all, Cancel all, Revert all / Redo all), the command and
// lock words of its slot, renames, the published row, a lost slot, a stalled
// idle step and a registry that cannot be opened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "vst3host/attribute_list.h"
#include "vuvir/shm/name_text.h"
#include "vuvir/shm/client.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/listing.h"

using plugtest::Instance;
using plugtest::restoreResult;
using plugtest::stored;
using vuvir::shm::Cmd;

namespace {

long long now() { return plugtest::TestClock::read(); }
double sineRmsDb(double amp) { return 20 * std::log10(amp / std::sqrt(2.0)); }

// Another instance's editor: a client of its own on the test segment.
struct OtherEditor {
  OtherEditor() : client(harness::processSegment()) { EXPECT_TRUE(client.open(now())); }
  vuvir::shm::Registry* seg() { return client.seg; }
  // The row the instance in `slot` published, if live.
  bool row(int slot, vuvir::shm::LiveSlot& out) { return vuvir::shm::readLiveSlot(*seg(), slot, now(), out); }
  uint64_t owner(int slot) { return vuvir::shm::loadWord(seg()->slots[slot].owner); }
  bool post(int slot, Cmd code, unsigned arg = 0) {
    return vuvir::shm::postCommand(seg(), slot, owner(slot), code, arg);
  }
  // A word with a new sequence and any code, written straight into a slot.
  void raw(int slot, uint64_t vuvir::shm::Slot::*word, Cmd code, unsigned arg) {
    uint64_t& w = seg()->slots[slot].*word;
    vuvir::shm::storeWord(w, vuvir::shm::nextCommandWord(vuvir::shm::loadWord(w), code, arg));
  }
  vuvir::shm::Client client;
};

int slotOf(Instance& p) { return p->registryClient().slot.load(); }

// A Capture all from the other editor, captured and committed here.
void captureAllAndFinish(Instance& p, OtherEditor& other, double amp) {
  ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now()));
  p.idle();
  ASSERT_EQ(p->snapshot().capture, 1);
  ASSERT_TRUE(p.playUntilCaptureEnds(amp, 10));
  p.idle();
}

}  // namespace

TEST(PluginRemote, PublishesItsRowAndHeartbeats) {
  Instance p;
  OtherEditor other;
  ASSERT_TRUE(restoreResult(*p, stored(-30, -6)));
  p->setUserName("Bass DI");
  p.idle();
  vuvir::shm::LiveSlot r;
  ASSERT_TRUE(other.row(slotOf(p), r));
  EXPECT_STREQ(r.info.name, "Bass DI");
  EXPECT_EQ(r.info.hasResult, 1);
  EXPECT_EQ(r.info.stagedAs, 2);
  EXPECT_FLOAT_EQ(r.info.gainDb, 5);
  EXPECT_FLOAT_EQ(r.info.targetDb, -18);
  EXPECT_FLOAT_EQ(r.info.rmsDb, -30);
  EXPECT_EQ(r.info.peakHeld, 1);
  EXPECT_EQ(vuvir::shm::loadWord(other.seg()->slots[slotOf(p)].beat), now());
}

// A whole Capture all, then Revert all and Redo all: the batch is this press.
TEST(PluginRemote, CaptureAllRevertAllAndRedoAll) {
  Instance p;
  OtherEditor other;
  p.idle();
  captureAllAndFinish(p, other, 0.1);
  auto s = p->snapshot();
  ASSERT_TRUE(s.hasResult);
  EXPECT_NEAR(s.rmsDb, sineRmsDb(0.1), 0.01);
  EXPECT_TRUE(s.inGroup);
  EXPECT_TRUE(s.groupApplied);

  ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), false));
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);  // the gain before the capture: none
  EXPECT_TRUE(p->snapshot().inGroup);
  EXPECT_FALSE(p->snapshot().groupApplied);
  ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), true));
  p.idle();
  EXPECT_TRUE(p->snapshot().groupApplied);
  EXPECT_NEAR(p->snapshot().rmsDb, sineRmsDb(0.1), 0.01);

  // The track's own Revert already moved it: Revert all leaves it, Redo all
  // brings the capture back.
  p->revert();
  ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), false));
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);
  ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), true));
  p.idle();
  EXPECT_TRUE(p->snapshot().hasResult);

  // Cancel all stops a capture.
  ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now()));
  p.idle();
  ASSERT_EQ(p->snapshot().capture, 1);
  ASSERT_TRUE(vuvir::shm::cancelAll(other.seg()));
  p.idle();
  EXPECT_EQ(p->snapshot().capture, 0);
}

// Group actions that must leave the track alone, case by case.
TEST(PluginRemote, GroupActionsThatDoNotReachTheTrack) {
  {
    SCOPED_TRACE("joined after the press");
    OtherEditor other;
    ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now()));
    Instance p;
    p.idle();
    EXPECT_EQ(p->snapshot().capture, 0);
  }
  {
    SCOPED_TRACE("a press 61 s old is ignored, and counts as handled");
    Instance p;
    OtherEditor other;
    p.idle();
    ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now() - 61));
    p.idle();
    EXPECT_EQ(p->snapshot().capture, 0);
    vuvir::shm::storeWord(other.seg()->captureAllTime, static_cast<int64_t>(now()));
    p.idle();
    EXPECT_EQ(p->snapshot().capture, 0);
  }
  {
    SCOPED_TRACE("locked: skipped, and unlocking later does not start it");
    Instance p;
    OtherEditor other;
    p.idle();
    p->setLocked(true);
    ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now()));
    p.idle();
    p->setLocked(false);
    p.idle();
    EXPECT_EQ(p->snapshot().capture, 0);
  }
  {
    SCOPED_TRACE("Revert all for a single capture, and for an earlier batch");
    Instance p;
    OtherEditor other;
    p.idle();
    ASSERT_TRUE(p.captureSine(0.1));  // a single capture: batch 0
    p.idle();
    ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now() - 120));  // a batch this track missed
    p.idle();
    ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), false));
    p.idle();
    EXPECT_TRUE(p->snapshot().hasResult);
    captureAllAndFinish(p, other, 0.2);  // staged by batch 2
    ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now() - 120));  // batch 3 never reaches it
    p.idle();
    ASSERT_TRUE(vuvir::shm::revertAll(other.seg(), false));  // reverts batch 3
    p.idle();
    EXPECT_NEAR(p->snapshot().rmsDb, sineRmsDb(0.2), 0.01);
  }
}

// Commands addressed to the slot: lock before command, unknown codes, the
// argument of SetMode, Capture restarting a running capture.
TEST(PluginRemote, CommandAndLockWords) {
  Instance p(480);
  OtherEditor other;
  p.idle();
  const int k = slotOf(p);
  ASSERT_GE(k, 0);

  // A lock and a capture in the same idle step: locked first, capture refused.
  ASSERT_TRUE(other.post(k, Cmd::Lock, 1));
  ASSERT_TRUE(other.post(k, Cmd::Capture));
  p.idle();
  EXPECT_TRUE(p->snapshot().locked);
  EXPECT_EQ(p->snapshot().capture, 0);
  ASSERT_TRUE(other.post(k, Cmd::Lock, 0));
  p.idle();
  EXPECT_FALSE(p->snapshot().locked);

  // Code 5 in the command word and codes 1-4 in the lock word do nothing, and
  // count as handled.
  other.raw(k, &vuvir::shm::Slot::cmd, Cmd::Lock, 1);
  p.idle();
  other.raw(k, &vuvir::shm::Slot::lockCmd, Cmd::Capture, 0);
  p.idle();
  other.raw(k, &vuvir::shm::Slot::lockCmd, Cmd::SetMode, 1);
  p.idle();
  other.raw(k, &vuvir::shm::Slot::cmd, static_cast<Cmd>(77), 1);
  p.idle();
  EXPECT_FALSE(p->snapshot().locked);
  EXPECT_EQ(p->snapshot().capture, 0);
  EXPECT_EQ(p->snapshot().mode, 0);

  struct Case {
    unsigned arg;
    int mode;
  } modes[] = {{1, 1}, {9, 2}, {0, 0}, {2, 2}};
  for (const auto& c : modes) {
    ASSERT_TRUE(other.post(k, Cmd::SetMode, c.arg));
    p.idle();
    EXPECT_EQ(p->snapshot().mode, c.mode) << c.arg;
  }

  // Capture starts; another Capture restarts the running one; Cancel stops it.
  p->GetParam(kCaptureLength)->Set(1.0);
  ASSERT_TRUE(other.post(k, Cmd::Capture));
  p.idle();
  for (int b = 0; b < 30; ++b) p.block(0.1);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 0.3f);
  ASSERT_TRUE(other.post(k, Cmd::Capture));
  p.idle();
  p.block(0.1);
  EXPECT_FLOAT_EQ(p->snapshot().progress, 0.01f);
  ASSERT_TRUE(other.post(k, Cmd::Cancel));
  p.idle();
  EXPECT_EQ(p->snapshot().capture, 0);

  // Revert toggles, as the track's own button does.
  ASSERT_TRUE(p.captureSine(0.1));
  p.idle();
  ASSERT_TRUE(other.post(k, Cmd::Revert));
  p.idle();
  EXPECT_FALSE(p->snapshot().hasResult);
  ASSERT_TRUE(other.post(k, Cmd::Revert));
  p.idle();
  EXPECT_TRUE(p->snapshot().hasResult);
}

TEST(PluginRemote, RenamesAndTheNamePublishedWhole) {
  Instance p;
  OtherEditor other;
  p.idle();
  const int k = slotOf(p);
  ASSERT_TRUE(other.client.sendRename(k, other.owner(k), "Gr\xC3\xBC\xC3\x9F" "e", now()));
  p.idle();
  EXPECT_EQ(p->displayName(), "Gr\xC3\xBC\xC3\x9F" "e");
  vuvir::shm::LiveSlot r;
  ASSERT_TRUE(other.row(k, r));
  EXPECT_STREQ(r.info.name, "Gr\xC3\xBC\xC3\x9F" "e");

  // A 45-byte host name is published as its first 39 bytes; one whose 39th
  // byte falls inside a character is cut before that character.
  struct Case {
    std::string host, published;
  } cases[] = {
      {std::string(45, 'n'), std::string(39, 'n')},
      {std::string(38, 'n') + "\xC3\xA9" + "xyz", std::string(38, 'n')},
  };
  for (const auto& c : cases) {
    auto a = vst3host::AttributeList::make();
    a->setText("channel name", c.host);
    ASSERT_TRUE(other.client.sendRename(k, other.owner(k), "", now()));  // back to the host's name
    p->setChannelContextInfos(a.get());
    p.idle();
    ASSERT_TRUE(other.row(k, r));
    EXPECT_EQ(std::string(r.info.name), c.published);
    EXPECT_TRUE(vuvir::shm::validName(r.info.name));
  }
}

// A slot taken over by another instance: this one never writes into it
// again, and claims another slot at its next heartbeat.
TEST(PluginRemote, ASlotLostToATakeoverIsLeftAlone) {
  Instance p;
  OtherEditor other;
  p.idle();
  const int k = slotOf(p);
  auto& slot = other.seg()->slots[k];
  // Its beat went stale (the host stalled) and an instance of another process
  // took the slot over: a new owner token, its own record.
  constexpr uint64_t kNewcomer = 0x5EC0DD;
  vuvir::shm::storeWord(slot.beat, static_cast<int64_t>(now()));
  vuvir::shm::storeWord(slot.owner, kNewcomer);
  vuvir::shm::TrackInfo theirs;
  std::strcpy(theirs.name, "Newcomer");
  slot.info.write(theirs);
  ASSERT_TRUE(other.post(k, Cmd::Lock, 1));  // addressed to the newcomer

  p.idle();
  EXPECT_FALSE(p->snapshot().locked);
  vuvir::shm::LiveSlot r;
  ASSERT_TRUE(other.row(k, r));
  EXPECT_STREQ(r.info.name, "Newcomer");
  p.idle();  // the next heartbeat claims another slot
  const int again = slotOf(p);
  EXPECT_GE(again, 0);
  EXPECT_NE(again, k);
  ASSERT_TRUE(other.row(again, r));
  EXPECT_EQ(std::string(r.info.name), p->displayName());
}

// While the idle step stalls, only the latest command in each word counts;
// when it runs again it carries them out, and ignores a Capture all that has
// grown older than 60 s meanwhile.
TEST(PluginRemote, AStalledIdleStepCatchesUpWithTheLatestOnly) {
  Instance p;
  OtherEditor other;
  p.idle();
  const int k = slotOf(p);
  ASSERT_TRUE(other.post(k, Cmd::SetMode, 1));
  ASSERT_TRUE(other.post(k, Cmd::SetMode, 2));
  ASSERT_TRUE(other.post(k, Cmd::Lock, 1));
  ASSERT_TRUE(other.post(k, Cmd::Lock, 0));
  ASSERT_TRUE(vuvir::shm::captureAll(other.seg(), now() - 90));
  p.idle();
  EXPECT_EQ(p->snapshot().mode, 2);
  EXPECT_FALSE(p->snapshot().locked);
  EXPECT_EQ(p->snapshot().capture, 0);
}

// Without a usable registry the instance works alone and tries again every
// 2 s, nothing more.
TEST(PluginRemote, WithoutTheRegistryTheInstanceWorksAloneAndRetries) {
  // Every slot held by a live owner: the instance cannot join.
  std::vector<std::unique_ptr<vuvir::shm::Client>> full;
  for (int i = 0; i < vuvir::shm::kSlotCount; ++i) {
    auto c = std::make_unique<vuvir::shm::Client>(harness::processSegment());
    if (!c->open(now())) break;
    full.push_back(std::move(c));
  }
  ASSERT_FALSE(full.empty());
  Instance p;
  EXPECT_FALSE(p->registryClient().opened);
  EXPECT_EQ(p->displayName(), "This instance");
  ASSERT_TRUE(restoreResult(*p, stored(-30, -6)));
  p.idle();
  EXPECT_NEAR(20 * std::log10(p.settle(0.3)), 5.0, 1e-6);  // it still stages and processes
  full.back()->close();  // a slot comes free
  p.idle();           // within 2 s of the last attempt: not yet
  EXPECT_FALSE(p->registryClient().opened);
  plugtest::TestClock::advance(1);
  p.idle();
  EXPECT_FALSE(p->registryClient().opened);
  plugtest::TestClock::advance(1);
  p.idle();
  EXPECT_TRUE(p->registryClient().opened);
}
