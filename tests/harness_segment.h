// Registry segments of a test process. Every name a test process makes is
// lil_test_<pid>_<what>_<n>, so whatever a process leaves behind can be told
// apart: it removes its own at exit (also those its instances made under a
// name a fixture gave them), and before its first segment it removes those
// of test processes that are gone (killed, crashed, timed out), which had no
// chance to. The machine's real segment is never touched.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/SegmentName.h"

namespace harness {

inline constexpr char kSegmentPrefix[] = "lil_test_";
using levelsinline::kSegmentEnv;

// The pid in a name lil_test_<pid>_..., or 0 when the name is not one of ours.
inline pid_t segmentOwner(const char* name) {
  const std::size_t n = sizeof kSegmentPrefix - 1;
  if (std::strncmp(name, kSegmentPrefix, n) != 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(name + n, &end, 10);
  return pid > 0 && end != name + n && *end == '_' ? static_cast<pid_t>(pid) : 0;
}

// Every segment of ours in /dev/shm whose owner `remove` says goes.
template <class Pred>
void removeSegments(Pred remove) {
  DIR* dir = ::opendir("/dev/shm");
  if (!dir) return;
  std::vector<std::string> doomed;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t owner = segmentOwner(e->d_name);
    if (owner != 0 && remove(owner)) doomed.push_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : doomed) ::shm_unlink(("/" + name).c_str());
}

// Removes the segments of test processes that no longer run.
inline void removeSegmentsOfGoneProcesses() {
  removeSegments([](pid_t owner) { return ::kill(owner, 0) != 0 && errno == ESRCH; });
}

namespace detail {
inline std::atomic<pid_t> gCleanedFor{0};
inline void removeOwnSegments() {
  // A forked child that exits normally runs its parent's handlers: it must
  // not take the segments its parent still uses.
  if (gCleanedFor.load() != ::getpid()) return;
  const pid_t me = ::getpid();
  removeSegments([me](pid_t owner) { return owner == me; });
}
}  // namespace detail

// Once per process (a forked child counts as a process of its own): the
// leftovers of gone processes are removed now, this process's at exit.
inline void cleanSegmentsOnce() {
  const pid_t me = ::getpid();
  if (detail::gCleanedFor.exchange(me) == me) return;
  removeSegmentsOfGoneProcesses();
  std::atexit(detail::removeOwnSegments);
}

// A name of this process no other segment has: lil_test_<pid>_<what>_<n>.
inline std::string segmentName(const char* what) {
  cleanSegmentsOnce();
  static std::atomic<int> counter{0};
  return kSegmentPrefix + std::to_string(::getpid()) + "_" + what + "_" + std::to_string(counter.fetch_add(1));
}

// A segment name of this test's own, removed when the object goes (and
// before, should one of the name exist).
class Segment {
 public:
  explicit Segment(const char* what) : name_(segmentName(what)) { remove(); }
  ~Segment() { remove(); }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  const char* name() const { return name_.c_str(); }
  bool exists() const { return ::access(("/dev/shm/" + name_).c_str(), F_OK) == 0; }

 private:
  void remove() { ::shm_unlink(("/" + name_).c_str()); }
  std::string name_;
};

// The segment the instances of this process join when a test names none
// (LEVELSINLINE_SEGMENT, set before the first instance is made).
inline const char* processSegment() {
  static const std::string name = [] {
    std::string n = segmentName("process");
    ::setenv(kSegmentEnv, n.c_str(), 1);
    return n;
  }();
  return name.c_str();
}

// While it lives, instances made in this process join `name`; then those
// made later join the process's segment again.
class JoinSegment {
 public:
  explicit JoinSegment(const char* name) {
    processSegment();
    ::setenv(kSegmentEnv, name, 1);
  }
  ~JoinSegment() { ::setenv(kSegmentEnv, processSegment(), 1); }
  JoinSegment(const JoinSegment&) = delete;
  JoinSegment& operator=(const JoinSegment&) = delete;
};

}  // namespace harness
