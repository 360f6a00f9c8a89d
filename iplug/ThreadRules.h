// Thread rules the code checks where it is cheap. A member that needs the
// instance's UI lock, or that waits on a lock and so must never run inside
// an audio block, says so at its entry; in debug and sanitizer builds
// (LIL_CHECK_THREADS) a wrong caller ends the process naming the rule and
// the member, so a test fails instead of racing. Release builds check
// nothing.
#pragma once

namespace iplug {

// The calling thread is inside an audio block the framework runs (its
// process call, around the plug-in's ProcessBlock).
bool InAudioBlock();
class AudioBlockScope {
 public:
  AudioBlockScope();
  ~AudioBlockScope();
  AudioBlockScope(const AudioBlockScope&) = delete;
  AudioBlockScope& operator=(const AudioBlockScope&) = delete;

 private:
  bool outer_;
};

// Prints the broken rule and the member, and aborts.
[[noreturn]] void ThreadRuleBroken(const char* rule, const char* where);

}  // namespace iplug

#ifdef LIL_CHECK_THREADS
// `plug` is an IPlugVST3 whose UI lock the calling thread must hold.
#define IPLUG_REQUIRE_UI_LOCK(plug)                                                       \
  do {                                                                                    \
    if (!(plug).HoldsUILock()) ::iplug::ThreadRuleBroken("needs the UI lock", __func__); \
  } while (0)
#define IPLUG_NOT_IN_AUDIO_BLOCK()                                                                   \
  do {                                                                                               \
    if (::iplug::InAudioBlock()) ::iplug::ThreadRuleBroken("never runs in an audio block", __func__); \
  } while (0)
// The audio path never takes the UI lock.
#define IPLUG_AUDIO_PATH(plug)                                                                     \
  do {                                                                                             \
    if ((plug).HoldsUILock()) ::iplug::ThreadRuleBroken("runs without the UI lock", __func__);    \
  } while (0)
#else
#define IPLUG_REQUIRE_UI_LOCK(plug) ((void)0)
#define IPLUG_NOT_IN_AUDIO_BLOCK() ((void)0)
#define IPLUG_AUDIO_PATH(plug) ((void)0)
#endif
