// What a shared-memory object is, read from its descriptor before it is
// mapped, and whether this account may use it as its registry. Only an
// object this account owns and nobody else may write is used: another
// account could otherwise rename and lock this account's tracks, or shrink
// the object under a live mapping (a SIGBUS in the host). Once an object
// passes, only this account can change its size or its mode, so a mapping
// made after the check stays valid for as long as it is held.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vuvir::shm {

struct ObjectFacts {
  dev_t dev = 0;
  ino_t ino = 0;
  long long changed = 0;  // change time, seconds since the epoch (set when made and when sized)
  long long size = 0;     // bytes
  uid_t owner = 0;
  mode_t mode = 0;        // permission bits
};

// False when fstat fails.
bool factsOf(int fd, ObjectFacts& out) noexcept;

enum class Trust {
  Ours,            // owned by this account, writable by nobody else
  OtherOwner,      // owned by another account
  OthersMayWrite,  // ours, but group or others may write it
};
Trust trustOf(const ObjectFacts& f) noexcept;

// An object of ours that others may read loses their read bits (a segment
// made 0644 by an older build): track names and states stay this account's.
void keepPrivate(int fd, const ObjectFacts& f) noexcept;

// The mode every segment is made with: read and write for its owner only.
inline constexpr mode_t kSegmentMode = 0600;

// How many bytes of the object to map: its size as read (a mapping past the
// object's end would fault on its first access), at most a segment's size.
std::size_t mapLength(const ObjectFacts& f) noexcept;

}  // namespace vuvir::shm
