#include "vuvir/shm/commands.h"

#include "vuvir/shm/name_text.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

bool postCommand(Registry* seg, int slot, uint64_t owner, Cmd code, unsigned arg) noexcept {
  if (!seg || slot < 0 || slot >= kSlotCount || owner == 0) return false;
  Slot& s = seg->slots[slot];
  uint64_t& word = code == Cmd::Lock ? s.lockCmd : s.cmd;
  // The word is read before each owner check and replaced only if it is
  // still what was read. A new holder steps the word on right after it takes
  // the slot (Client::claimSlot), so a command checked against the previous
  // holder either lands before that step, which counts it as handled, or
  // finds the word changed, checks again and sees the new owner.
  uint64_t old = loadWord(word);
  for (;;) {
    if (loadWord(s.owner) != owner) return false;
    if (testBeforeCommandWrite) testBeforeCommandWrite(slot);
    if (casWord(word, old, nextCommandWord(old, code, arg))) break;
  }
  // A holder that left just now never carries it out.
  return loadWord(s.owner) == owner;
}

bool postRename(Registry* seg, int slot, uint64_t owner, const char* name, long long now) noexcept {
  if (!seg || !name || slot < 0 || slot >= kSlotCount) return false;
  NameMsg msg{};
  cutName(name, msg.text);
  if (!validName(msg.text)) return false;
  Slot& s = seg->slots[slot];
  // The row no longer names that instance (or names nobody: a free slot).
  if (owner == 0 || loadWord(s.owner) != owner) return false;
  int64_t held = loadWord(s.renameLock);
  if (held != 0 && !atLeastAge(now, held, kStaleRenameLockAge)) return false;
  const int64_t mine = static_cast<int64_t>(now < 1 ? 1 : now);
  if (!casWord(s.renameLock, held, mine)) return false;
  // As with a command word: the generation is read before the owner is
  // checked again and raised only if unchanged, so a new holder's step
  // (Client::claimSlot) keeps a message meant for its predecessor from it.
  const uint64_t gen = loadWord(s.renameGen);
  bool delivered = false;
  if (loadWord(s.owner) == owner) {
    if (testBeforeCommandWrite) testBeforeCommandWrite(slot);
    uint64_t expected = gen;
    delivered = s.rename.write(msg) && casWord(s.renameGen, expected, gen + 1) && loadWord(s.owner) == owner;
  }
  // Given back only if still ours: a lock taken over as stale belongs to
  // its new writer.
  int64_t ours = mine;
  casWord(s.renameLock, ours, int64_t{0});
  return delivered;
}

bool captureAll(Registry* seg, long long now) noexcept {
  if (!seg) return false;
  storeWord(seg->captureAllTime, static_cast<int64_t>(now));
  fetchAddWord(seg->captureAllGen, uint64_t{1});
  return true;
}

bool cancelAll(Registry* seg) noexcept {
  if (!seg) return false;
  fetchAddWord(seg->cancelAllGen, uint64_t{1});
  return true;
}

bool revertAll(Registry* seg, bool redo) noexcept {
  if (!seg) return false;
  storeWord(seg->revertAllBatch, loadWord(seg->captureAllGen));
  storeWord(seg->revertAllApplied, redo ? 1u : 0u);
  fetchAddWord(seg->revertAllGen, uint64_t{1});
  return true;
}

}  // namespace vuvir::shm
