// See plugin_rt_guard.h. Replaces malloc and friends (forwarding to glibc's
// own entry points) and pthread_mutex_lock, counting calls from guarded
// threads; traps system calls of guarded threads with seccomp.
#include "plugin_rt_guard.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
// glibc's own lock, reachable under its versioned alias.
int realMutexLock(pthread_mutex_t*);
__asm__(".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
}

namespace {

thread_local bool tGuarded = false;
std::atomic<int> gAllocations{0};
std::atomic<int> gLockWaits{0};
std::atomic<int> gSyscalls{0};
std::atomic<int> gLastSyscall{-1};

inline void countAlloc() {
  if (tGuarded) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void onSigsys(int, siginfo_t* info, void* context) {
  gSyscalls.fetch_add(1, std::memory_order_relaxed);
  gLastSyscall.store(info->si_syscall, std::memory_order_relaxed);
  auto* uc = static_cast<ucontext_t*>(context);
  uc->uc_mcontext.gregs[REG_RAX] = -ENOSYS;
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  countAlloc();
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  countAlloc();
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  countAlloc();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t align, size_t n) {
  countAlloc();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  countAlloc();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  countAlloc();
  void* p = __libc_memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (tGuarded) gLockWaits.fetch_add(1, std::memory_order_relaxed);
  return realMutexLock(m);
}

}  // extern "C"

bool rtGuardEnter() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = onSigsys;
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGSYS, &sa, nullptr);

  // Allowed: returning from the trap handler, ending the thread, and futex
  // (a lock wait is counted above; a wake after an uncontended try-lock is
  // not a wait).
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 5, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  // Give this thread its malloc arena now, so that a counted allocation
  // later is counted rather than failing on a trapped mmap.
  __libc_free(__libc_malloc(64));
  tGuarded = true;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // Without SECCOMP_FILTER_FLAG_TSYNC the filter binds this thread only.
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog, 0, 0) == 0;
}

void rtCountThisThread(bool on) { tGuarded = on; }

RtCounts rtGuardCounts() {
  RtCounts c;
  c.allocations = gAllocations.load();
  c.lockWaits = gLockWaits.load();
  c.syscalls = gSyscalls.load();
  c.lastSyscall = gLastSyscall.load();
  return c;
}

void rtGuardReset() {
  gAllocations = 0;
  gLockWaits = 0;
  gSyscalls = 0;
  gLastSyscall = -1;
}

void expectRealtimeClean(const RtCounts& counts, bool guarded) {
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.lockWaits, 0);
  if (guarded) {
    EXPECT_EQ(counts.syscalls, 0) << "last system call " << counts.lastSyscall;
  } else {
    // A sandbox that forbids seccomp filters leaves only the two counters.
    std::printf("note: seccomp unavailable here; system calls were not checked\n");
  }
}
