#include "vuvir/shm/client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#include "vuvir/shm/commands.h"
#include "vuvir/shm/creator_wait.h"
#include "vuvir/shm/name_text.h"
#include "vuvir/shm/object_check.h"

namespace bip = boost::interprocess;

namespace vuvir::shm {

Client::Client(const char* segmentName) : name_(segmentName ? segmentName : kSegmentName) {}

Client::~Client() {
  close();
  unmap();
}

std::array<uint64_t, kSlotCount>& Client::localIds() {
  static std::array<uint64_t, kSlotCount> ids{};
  return ids;
}

std::mutex& Client::localMutex() {
  static std::mutex m;
  return m;
}

bool Client::open(long long now, bool waitForCreator) {
  std::lock_guard<std::mutex> lock(localMutex());
  if (opened) return true;
  if (name_.empty()) return false;
  creatorTries_ = waitForCreator ? kCreatorWaitTries : 0;
  if (!mapSegment(now)) return false;
  if (claimSlot(now)) {
    opened = true;
    return true;
  }
  unmap();  // every slot held by a live owner
  return false;
}

bool Client::createSegment(long long now) {
  bool created = false;
  try {
    bip::shared_memory_object obj(bip::create_only, name_.c_str(), bip::read_write,
                                  bip::permissions(kSegmentMode));
    created = true;
    // Owner only, whatever the umask left of the mode asked for: no other
    // account reads the tracks' names or writes into the segment.
    if (::fchmod(obj.get_mapping_handle().handle, kSegmentMode) != 0) {
      bip::shared_memory_object::remove(name_.c_str());
      return false;
    }
    shm = std::move(obj);
    shm.truncate(static_cast<bip::offset_t>(kSegmentSize));
    bip::mapped_region r(shm, bip::read_write);
    region = std::move(r);
    void* base = region.get_address();
    std::memset(base, 0, kSegmentSize);
    Registry* reg = new (base) Registry;
    storeWord(reg->version, kLayoutVersion);
    storeWord(reg->lastBeat, static_cast<int64_t>(now));
    storeWord(reg->magic, kMagic);
    storeWord(reg->ready, kMagic);
    return true;
  } catch (...) {
    unmap();
    // A segment this call created but could not finish would never get its
    // magic and would block every instance for good: take it away again.
    if (created) bip::shared_memory_object::remove(name_.c_str());
    return false;
  }
}

bool Client::openExisting() {
  // A creator in another process makes the object before it gives it its
  // size; an opener that arrives in between waits for the size as it waits
  // for the magic, instead of failing to map an empty object. An object that
  // never gets a size stays unmapped here and is judged in mapSegment.
  for (int attempt = 0;; ++attempt) {
    try {
      bip::shared_memory_object obj(bip::open_only, name_.c_str(), bip::read_write);
      // Checked before anything is mapped: another account's object, or
      // one others may write, is never used (object_check.h); this
      // instance then works alone.
      const int fd = obj.get_mapping_handle().handle;
      ObjectFacts facts;
      if (!factsOf(fd, facts) || trustOf(facts) != Trust::Ours) return false;
      keepPrivate(fd, facts);
      if (facts.size >= 64 || attempt >= creatorTries_) {
        shm = std::move(obj);
        if (mapLength(facts) > 0) {
          bip::mapped_region r(shm, bip::read_write, 0, mapLength(facts));
          region = std::move(r);
        }
        return true;
      }
    } catch (...) {
      unmap();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kCreatorWaitMs));
  }
}

namespace {

bool statObject(const bip::shared_memory_object& obj, ObjectFacts& out) {
  return factsOf(obj.get_mapping_handle().handle, out);
}

// Removes the object named `name` only if it is still the one judged stale:
// another newcomer may have replaced it since, and its fresh segment must
// not be taken away from under it.
void removeIfSame(const char* name, const ObjectFacts& judged) {
  try {
    ObjectFacts now;
    {
      bip::shared_memory_object obj(bip::open_only, name, bip::read_only);
      if (!statObject(obj, now)) return;
    }
    if (now.dev == judged.dev && now.ino == judged.ino) bip::shared_memory_object::remove(name);
  } catch (...) {
  }
}

}  // namespace

Client::Verdict Client::judgeMapped(long long now) {
  // Whatever the header says, it was never finished when the object is too
  // small to hold one.
  if (region.get_size() < 64) return Verdict::Unfinished;
  Registry* reg = static_cast<Registry*>(region.get_address());
  if (!waitForCreatorWord(reg->magic, creatorTries_)) {
    const int64_t last = loadWord(reg->lastBeat);
    return last != 0 && atLeastAge(now, last, kStaleSegmentAge) ? Verdict::Stale
                                                                : Verdict::Unfinished;
  }
  if (loadWord(reg->version) == kLayoutVersion) {
    if (region.get_size() < kSegmentSize || !waitForCreatorWord(reg->ready, creatorTries_)) {
      return Verdict::Unfinished;
    }
    seg = reg;
    return Verdict::Usable;
  }
  // Another layout: replaced only when nobody has beaten for a while; a
  // header we do not know is left alone for good.
  if (loadWord(reg->headerVersion) != kHeaderVersion) return Verdict::Foreign;
  return atLeastAge(now, loadWord(reg->lastBeat), kStaleSegmentAge) ? Verdict::Stale
                                                                    : Verdict::InUse;
}

bool Client::mapSegment(long long now) {
  bool allowRemove = true;
  for (;;) {
    if (!createSegment(now) && !openExisting()) return false;
    Verdict v = judgeMapped(now);
    if (v == Verdict::Usable) return true;
    ObjectFacts judged;
    const bool known = statObject(shm, judged);
    // A creator killed half way leaves an object without size, magic or
    // ready that nobody would ever finish. Its own work takes well under a
    // second, so an object that old was given up by its creator.
    if (v == Verdict::Unfinished && known && atLeastAge(now, judged.changed, kStaleCreatorAge)) {
      v = Verdict::Stale;
    }
    unmap();
    if (v != Verdict::Stale || !allowRemove || !known) return false;
    removeIfSame(name_.c_str(), judged);
    allowRemove = false;
  }
}

namespace {

// Raises the word's sequence with no command; returns the new sequence.
uint32_t stepCommandWord(uint64_t& word) noexcept {
  uint64_t old = loadWord(word);
  uint64_t next = 0;
  do {
    next = nextCommandWord(old, Cmd::None, 0);
  } while (!casWord(word, old, next));
  return commandSeq(next);
}

}  // namespace

bool Client::claimSlot(long long now) {
  uint64_t t = (static_cast<uint64_t>(::getpid()) << 32) ^
               static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) ^
               static_cast<uint64_t>(now);
  if (t == 0) t = 1;
  token = t;
  auto& ids = localIds();
  int found = -1;
  for (int k = 0; k < kSlotCount && found < 0; ++k) {
    if (ids[k] != 0) continue;
    uint64_t expected = 0;
    if (loadWord(seg->slots[k].owner) == 0 && casWord(seg->slots[k].owner, expected, t)) found = k;
  }
  for (int k = 0; k < kSlotCount && found < 0; ++k) {
    if (ids[k] != 0) continue;
    Slot& s = seg->slots[k];
    uint64_t held = loadWord(s.owner);
    if (held == 0 || !atLeastAge(now, loadWord(s.beat), kStaleSlotAge)) continue;
    if (casWord(s.owner, held, t)) found = k;
  }
  if (found < 0) return false;
  Slot& s = seg->slots[found];
  // The slot changes hands. Its record is hidden (before the fresh beat
  // makes the slot look live, so no reader pairs the old record with the
  // new token), and a publish the previous holder began can no longer
  // commit. The command words and the
  // rename generation are stepped on, and what they hold now counts as
  // handled: a sender that checked the owner while the previous holder had
  // the slot replaces a word only if it is unchanged since it read it
  // (commands.cpp), so its command lands before this step, and is never
  // carried out, or not at all.
  s.info.hide();
  storeWord(s.beat, static_cast<int64_t>(now));
  seenCmd = stepCommandWord(s.cmd);
  seenLockCmd = stepCommandWord(s.lockCmd);
  seenRenameGen = fetchAddWord(s.renameGen, uint64_t{1}) + 1;
  ids[found] = t;
  slot.exchange(found);
  return true;
}

bool Client::heartbeat(long long now) {
  if (!opened || !seg) return false;
  if (slot.load() < 0) {
    std::lock_guard<std::mutex> lock(localMutex());
    if (!claimSlot(now)) return false;
  }
  const int k = slot.load();
  if (k >= 0 && loadWord(seg->slots[k].owner) == token) {
    storeWord(seg->slots[k].beat, static_cast<int64_t>(now));
    storeWord(seg->lastBeat, static_cast<int64_t>(now));
    return true;
  }
  relinquishLocal();  // taken over; the next heartbeat claims another slot
  return false;
}

void Client::relinquishLocal() {
  std::lock_guard<std::mutex> lock(localMutex());
  const int k = slot.load();
  if (k >= 0 && localIds()[k] == token) localIds()[k] = 0;
  slot.exchange(-1);
}

void Client::close() {
  std::lock_guard<std::mutex> lock(localMutex());
  if (!opened) return;
  opened = false;
  const int k = slot.load();
  if (seg && k >= 0) {
    // The record goes with its holder: hidden before the slot is free, so a
    // newcomer's claim never shows it under the newcomer's token.
    if (loadWord(seg->slots[k].owner) == token) seg->slots[k].info.hide();
    uint64_t expected = token;
    casWord(seg->slots[k].owner, expected, uint64_t{0});  // a slot taken over stays with its new owner
    if (localIds()[k] == token) localIds()[k] = 0;
  }
  slot.exchange(-1);
  token = 0;
  unmap();
}

void Client::unmap() {
  seg = nullptr;
  try {
    bip::mapped_region empty;
    region.swap(empty);
  } catch (...) {
  }
  try {
    bip::shared_memory_object none;
    shm.swap(none);
  } catch (...) {
  }
}

bool Client::takeRename(char (&out)[kNameBytes]) {
  if (!opened || !seg) return false;
  const int k = slot.load();
  if (k < 0 || loadWord(seg->slots[k].owner) != token) return false;
  Slot& s = seg->slots[k];
  const uint64_t g = loadWord(s.renameGen);
  if (g == seenRenameGen) return false;
  NameMsg msg{};
  if (!s.rename.load(msg)) return false;  // tried again on the next call
  seenRenameGen = g;
  msg.text[kNameBytes - 1] = 0;
  if (!validName(msg.text)) return false;  // dropped for good
  std::memcpy(out, msg.text, kNameBytes);
  return true;
}

bool Client::sendRename(int target, unsigned long long owner, const char* name, long long now) {
  if (!opened) return false;
  return postRename(seg, target, owner, name, now);
}

}  // namespace vuvir::shm
