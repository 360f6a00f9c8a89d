// Counts what a thread that promised not to wait, allocate or call the
// system actually did. Link tests/plugin_rt_guard.cpp into the test binary:
// it replaces the allocator and pthread_mutex_lock for the whole process and
// counts calls made on a thread that called rtGuardEnter(). rtGuardEnter()
// also installs a seccomp filter on that thread alone that traps every system
// call except the few needed to end the thread, counts it and fails it.
#pragma once

struct RtCounts {
  int allocations = 0;
  int lockWaits = 0;
  int syscalls = 0;
  int lastSyscall = -1;
};

// On the calling thread, for the rest of its life. False if the seccomp
// filter could not be installed (the allocation and lock counts still work).
bool rtGuardEnter();
// Counts the calling thread's allocations and lock waits while `on`, with
// no system call trap (for code that may call the system, as a UI does).
void rtCountThisThread(bool on);
RtCounts rtGuardCounts();
void rtGuardReset();
// A test's verdict on a guarded thread's counts: no allocation, no lock wait
// and, where the filter was installed (`guarded`), no system call.
void expectRealtimeClean(const RtCounts& counts, bool guarded);
