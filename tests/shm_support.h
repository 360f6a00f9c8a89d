// Test support for the registry: raw mappings of segments (named with
// harness::Segment), forked child processes, and pipes used as barriers so
// that tests order processes by events, never by sleeping.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include "harness_segment.h"
#include "vuvir/shm/client.h"

namespace shmtest {

// Six 4-byte words, the shape of the result an instance keeps in a box.
struct Record24 {
  uint32_t valid = 0;
  int32_t heard = 0;
  float rmsDb = 0, peakDb = 0, density = 0, spreadDb = 0;
};

namespace bip = boost::interprocess;

// A raw read-write mapping of an existing segment, or one made here with a
// chosen size: how tests see what clients wrote and forge foreign segments.
class RawMap {
 public:
  RawMap(const char* name, std::size_t createSize = 0) {
    if (createSize) {
      bip::shared_memory_object o(bip::create_only, name, bip::read_write);
      o.truncate(static_cast<bip::offset_t>(createSize));
      obj_ = std::move(o);
      region_ = bip::mapped_region(obj_, bip::read_write);
      std::memset(region_.get_address(), 0, createSize);
    } else {
      obj_ = bip::shared_memory_object(bip::open_only, name, bip::read_write);
      region_ = bip::mapped_region(obj_, bip::read_write);
    }
  }
  vuvir::shm::Registry& reg() { return *static_cast<vuvir::shm::Registry*>(region_.get_address()); }
  std::size_t size() const { return region_.get_size(); }

 private:
  bip::shared_memory_object obj_;
  bip::mapped_region region_;
};

// One-way pipe used as a barrier or to pass small values between processes.
class Pipe {
 public:
  Pipe() {
    int fd[2];
    if (::pipe(fd) != 0) std::abort();
    r_ = fd[0];
    w_ = fd[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  template <typename T>
  void send(const T& v) {
    const char* p = reinterpret_cast<const char*>(&v);
    std::size_t left = sizeof v;
    while (left) {
      ssize_t n = ::write(w_, p, left);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  // False when the writers closed the pipe before a whole value came.
  template <typename T>
  bool receive(T& v) {
    char* p = reinterpret_cast<char*>(&v);
    std::size_t left = sizeof v;
    while (left) {
      ssize_t n = ::read(r_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void signal() { send(char{1}); }
  bool wait() {
    char c;
    return receive(c);
  }
  // Closing the write end wakes every process blocked in a read at once.
  void closeWrite() {
    if (w_ >= 0) ::close(w_);
    w_ = -1;
  }
  void closeRead() {
    if (r_ >= 0) ::close(r_);
    r_ = -1;
  }

 private:
  int r_ = -1;
  int w_ = -1;
};

// Runs `body` in a forked child and returns its pid; the child's exit code is
// body's result. The child starts with no slot of its own: a host process
// never inherits another process's instances.
inline pid_t runChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    vuvir::shm::Client::localIds().fill(0);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  return pid;
}

// The child's exit code, or -1 when it did not exit normally.
inline int waitChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Children of one test: whatever happens to the test, none outlives it.
class Children {
 public:
  ~Children() {
    for (pid_t p : pids_) {
      ::kill(p, SIGKILL);
      waitChild(p);
    }
  }
  void start(const std::function<int()>& body) { pids_.push_back(runChild(body)); }
  // Exit codes of all children in start order; each is reaped once.
  std::vector<int> finish() {
    std::vector<int> codes;
    for (pid_t p : pids_) codes.push_back(waitChild(p));
    pids_.clear();
    return codes;
  }

 private:
  std::vector<pid_t> pids_;
};

inline long long nowSeconds() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace shmtest
