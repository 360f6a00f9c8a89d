#include "vuvir/shm/commands.h"

#include "vuvir/shm/name_text.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

bool postCommand(Registry* seg, int slot, uint64_t owner, Cmd code, unsigned arg) noexcept {
  if (!seg || slot < 0 || slot >= kSlotCount || owner == 0) return false;
  Slot& s = seg->slots[slot];
  if (loadWord(s.owner) != owner) return false;
  uint64_t& word = code == Cmd::Lock ? s.lockCmd : s.cmd;
  uint64_t old = loadWord(word);
  while (!casWord(word, old, nextCommandWord(old, code, arg))) {
  }
  return true;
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
  if (!casWord(s.renameLock, held, static_cast<int64_t>(now < 1 ? 1 : now))) return false;
  s.rename.write(msg);
  fetchAddWord(s.renameGen, uint64_t{1});
  storeWord(s.renameLock, int64_t{0});
  return true;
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
