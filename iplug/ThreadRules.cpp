#include "iplug/ThreadRules.h"

#include <cstdio>
#include <cstdlib>

namespace iplug {

namespace {
// Initial-exec: in a module the host loads with dlopen, a variable of the
// default model gets its memory on a thread's first use, which would be an
// allocation in that audio thread's first block.
__attribute__((tls_model("initial-exec"))) thread_local bool tInAudioBlock = false;
}  // namespace

bool InAudioBlock() { return tInAudioBlock; }

AudioBlockScope::AudioBlockScope() : outer_(tInAudioBlock) { tInAudioBlock = true; }
AudioBlockScope::~AudioBlockScope() { tInAudioBlock = outer_; }

void ThreadRuleBroken(const char* rule, const char* where) {
  std::fprintf(stderr, "thread rule broken: %s %s\n", where, rule);
  std::abort();
}

}  // namespace iplug
