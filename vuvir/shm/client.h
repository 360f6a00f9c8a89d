// An instance's handle on the shared segment: creates it (owner only) or
// opens and checks it (another account's object, or one others may write,
// is never used: object_check.h), claims a slot with an identity token,
// keeps the slot alive with heartbeats, takes a new one when it was lost,
// releases it on close, and carries rename messages between instances. Times are whole seconds (as from time()) passed
// in by the caller. Failures are return values; no exception leaves a member.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "vuvir/shm/layout.h"
#include "vuvir/shm/timing.h"

namespace vuvir::shm {

class Client {
 public:
  // A client of an empty name never opens: its instance works alone.
  explicit Client(const char* segmentName = kSegmentName);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Maps the segment and claims a slot; true when open (now or already).
  // Waits up to half a second for a creator in another process that is still
  // setting the segment up, unless `waitForCreator` is false: then one look,
  // and a segment not finished yet fails this attempt (a caller on a host's
  // UI thread tries again later instead of waiting on another process).
  bool open(long long now, bool waitForCreator = true);
  // Releases the slot and unmaps; nothing when not open.
  void close();
  // Refreshes the held slot, or claims one when none is held; true when the
  // slot is confirmed and refreshed.
  bool heartbeat(long long now);
  // Takes a new rename message for this slot; true when `out` holds a valid name.
  bool takeRename(char (&out)[kNameBytes]);
  // Writes a rename message into another instance's slot, provided that slot
  // is still held by `owner`; true when it was written.
  bool sendRename(int slot, unsigned long long owner, const char* name, long long now);

  // Process-wide: entry k holds the token of this process's client on slot k, or 0.
  static std::array<uint64_t, kSlotCount>& localIds();
  // Process-wide: serialises open, claim, release and close of every client.
  static std::mutex& localMutex();

  // Public state, read by the instance's idle step and the editor (main thread).
  bool opened = false;            // mapped, checked, and a slot claimed since opening
  Registry* seg = nullptr;        // mapped base; null when unmapped
  std::atomic<int32_t> slot{-1};  // held slot, -1 when none
  uint64_t token = 0;             // written into the held slot's owner; never 0 while held
  uint32_t seenCmd = 0;           // cmd sequence already handled
  uint32_t seenLockCmd = 0;       // lockCmd sequence already handled
  uint64_t seenRenameGen = 0;     // renameGen already taken
  boost::interprocess::shared_memory_object shm;
  boost::interprocess::mapped_region region;

 private:
  // What an existing object turned out to be.
  enum class Verdict {
    Usable,      // this layout, finished: `seg` is set
    Unfinished,  // no size, no magic or not ready: its creator has not finished (yet)
    Stale,       // may be removed and made anew
    InUse,       // another layout, beaten recently: left alone for now
    Foreign,     // a header we do not know: left alone for good
  };

  bool mapSegment(long long now);
  Verdict judgeMapped(long long now);
  bool claimSlot(long long now);  // localMutex held
  void unmap();
  void relinquishLocal();
  bool createSegment(long long now);
  bool openExisting();

  std::string name_;
  int creatorTries_ = kCreatorWaitTries;  // for the open in progress
};

// The segment when the client is open with a mapped segment, else null:
// what the editor's group actions and row commands write through.
inline Registry* usableSegment(const Client& c) { return c.opened ? c.seg : nullptr; }

}  // namespace vuvir::shm
