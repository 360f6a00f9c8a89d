#include "iplug/ThreadRules.h"

#include <cstdio>
#include <cstdlib>

namespace iplug {

namespace {
thread_local bool tInAudioBlock = false;
}  // namespace

bool InAudioBlock() { return tInAudioBlock; }

AudioBlockScope::AudioBlockScope() : outer_(tInAudioBlock) { tInAudioBlock = true; }
AudioBlockScope::~AudioBlockScope() { tInAudioBlock = outer_; }

void ThreadRuleBroken(const char* rule, const char* where) {
  std::fprintf(stderr, "thread rule broken: %s %s\n", where, rule);
  std::abort();
}

}  // namespace iplug
