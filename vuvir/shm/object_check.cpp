/*
 * Takes one fstat snapshot of a shared-memory object; the ownership check, the mode tightening and
 * the mapping length all work from that copy, not from a fresh look.
 */
#include "vuvir/shm/object_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "vuvir/shm/layout.h"

namespace vuvir::shm {

bool factsOf(int fd, ObjectFacts& out) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out.dev = st.st_dev;
  out.ino = st.st_ino;
  out.changed = static_cast<long long>(st.st_ctim.tv_sec);
  out.size = static_cast<long long>(st.st_size);
  out.owner = st.st_uid;
  out.mode = st.st_mode & 07777;
  return true;
}

Trust trustOf(const ObjectFacts& f) noexcept {
  if (f.owner != ::geteuid()) return Trust::OtherOwner;
  if (f.mode & (S_IWGRP | S_IWOTH)) return Trust::OthersMayWrite;
  return Trust::Ours;
}

void keepPrivate(int fd, const ObjectFacts& f) noexcept {
  // For 0644 the mask leaves 044, so the mode is reset to 0600; a failed fchmod is ignored.
  if ((f.mode & 077) != 0) (void)::fchmod(fd, kSegmentMode);
}

std::size_t mapLength(const ObjectFacts& f) noexcept {
  if (f.size <= 0) return 0;
  // A 4096-byte object gives 4096, a 20000-byte one is capped at 16512.
  return f.size < static_cast<long long>(kSegmentSize) ? static_cast<std::size_t>(f.size) : kSegmentSize;
}

}  // namespace vuvir::shm
