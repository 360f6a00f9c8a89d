#include "vuvir/shm/owner_side.h"

namespace vuvir::shm {

namespace {

// The held slot, when this client still owns it.
Slot* ownSlot(Client& c) noexcept {
  if (!c.opened || !c.seg) return nullptr;
  const int k = c.slot.load();
  if (k < 0 || k >= kSlotCount) return nullptr;
  Slot& s = c.seg->slots[k];
  return loadWord(s.owner) == c.token ? &s : nullptr;
}

bool takeWord(Client& c, uint64_t Slot::*word, uint32_t& seen, Cmd& code, uint8_t& arg) noexcept {
  Slot* s = ownSlot(c);
  if (!s) return false;
  const uint64_t w = loadWord(s->*word);
  if (commandSeq(w) == seen) return false;
  seen = commandSeq(w);
  code = commandCode(w);
  arg = commandArg(w);
  return true;
}

}  // namespace

GroupCounters readGroupCounters(const Client& c) noexcept {
  GroupCounters g;
  if (!c.opened || !c.seg) return g;
  const Registry& r = *c.seg;
  g.captureAllGen = loadWord(r.captureAllGen);
  g.captureAllTime = loadWord(r.captureAllTime);
  g.cancelAllGen = loadWord(r.cancelAllGen);
  g.revertAllGen = loadWord(r.revertAllGen);
  g.revertAllBatch = loadWord(r.revertAllBatch);
  g.revertAllApplied = loadWord(r.revertAllApplied);
  return g;
}

bool takeCommand(Client& c, Cmd& code, uint8_t& arg) noexcept {
  return takeWord(c, &Slot::cmd, c.seenCmd, code, arg);
}

bool takeLockCommand(Client& c, Cmd& code, uint8_t& arg) noexcept {
  return takeWord(c, &Slot::lockCmd, c.seenLockCmd, code, arg);
}

bool publishInfo(Client& c, const TrackInfo& row) noexcept {
  Slot* s = ownSlot(c);
  if (!s) return false;
  if (testBeforePublish) testBeforePublish(c.slot.load());
  // The box is marked busy before the owner is checked again, and the row
  // commits only if nobody touched the box since. A holder stalled anywhere
  // before that check, whose slot was taken over meanwhile, finds the new
  // owner there and writes nothing; one whose commit fails (its slot was
  // taken during its own write) leaves the new holder's record hidden until
  // that holder's next publish. What remains: a holder stopped for 11 s in
  // the middle of its 27 word stores can, on waking, put stray words into
  // the new holder's committed record, where readers accept them for the
  // moment until its commit fails and hides them. Closing that would need a
  // lock the new holder waits for, which a stopped process never gives back.
  const uint64_t busy = s->info.begin();
  if (loadWord(s->owner) != c.token) return false;
  s->info.put(row);
  return s->info.commit(busy);
}

}  // namespace vuvir::shm
