// levelsinline play: a small long-running host for one instance. It loads the
// bundle as a Linux host does (a host context offering a run loop, pumped on
// the main thread, which drives the plug-in's idle step), names the track
// through the channel context, and plays a file through the instance on an
// audio thread at real-time pace, so the instance sits on the machine like a
// track in a host: listed by `instances`, reached by Capture all and `send`.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_file.h"
#include "cli.h"
#include "file_io.h"
#include "file_player.h"
#include "options.h"
#include "state_file.h"
#include "plugin/RegistrySlot.h"
#include "plugin/SegmentName.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

struct Options {
  const char* bundle = nullptr;
  const char* in = nullptr;
  const char* name = nullptr;
  bool loop = false;
  double forSeconds = -1;
  double speed = 1;  // 0: as fast as it goes
  const char* state = nullptr;
  const char* saveState = nullptr;
  const char* out = nullptr;
  const char* segment = nullptr;
};

int parse(int argc, char** argv, Options& o) {
  const Syntax syntax{
      "play",
      "usage: levelsinline play BUNDLE IN [options]\n"
      "\n"
      "Loads the VST 3 BUNDLE as a host does and plays IN (mono or stereo; anything\n"
      "libsndfile reads) through one instance of it, block by block at real-time\n"
      "pace, until the file ends (or for --for seconds of audio, or on Ctrl-C).\n"
      "While it plays, the instance is on the machine like a track in a host:\n"
      "'levelsinline instances' lists it, Capture all and 'levelsinline send' reach\n"
      "it. It prints the registry slot the instance holds (\"slot N\") when it has\n"
      "joined, and again if it ever takes another, or \"slot none: ...\" when it\n"
      "could not join within 5 s (an effect that is not LevelsInLine prints neither).\n"
      "\n"
      "The effect is offered the file's arrangement (mono or stereo). One that takes\n"
      "another is fitted as a host fits it, and one line says how: a mono file\n"
      "feeds both inputs of a stereo effect; a stereo file goes through a mono\n"
      "effect one channel per instance (two instances, set alike). --out has the\n"
      "channels the effect gives. An effect that fits neither way is refused with\n"
      "exit status 2.\n",
      {
          {"--name", "TRACK", "the track name the host reports to the instance", keepText(o.name)},
          {"--loop", nullptr, "repeat the file from its start", setFlag(o.loop)},
          {"--for", "SECONDS", "play this many seconds of audio, then stop",
           [&o](const char* v) {
             if (parseDouble(v, o.forSeconds) && o.forSeconds > 0 && o.forSeconds <= 1e7) return std::string();
             return format("--for takes a number of seconds above 0, not '%s'", v);
           }},
          {"--speed", "X", "play X times faster than real time (0.1..100), or 'max'",
           [&o](const char* v) {
             if (std::strcmp(v, "max") == 0) {
               o.speed = 0;
               return std::string();
             }
             if (parseDouble(v, o.speed) && o.speed >= 0.1 && o.speed <= 100) return std::string();
             return format("--speed takes a number from 0.1 to 100 or 'max', not '%s'", v);
           }},
          {"--state", "FILE", "restore this saved component state first (at most 1 MiB)", keepText(o.state)},
          {"--save-state", "FILE", "save the component state when it stops (also on Ctrl-C)", keepText(o.saveState)},
          {"--out", "OUT.wav", "write what the instance outputs (32-bit float WAV)", keepText(o.out)},
          segmentOption(o.segment,
                        "the registry segment the instance joins (letters, digits,\n"
                        "'_' and '-'), instead of the machine's own; for tests"),
      },
      "\n"
      "exit status: 0 played and stopped cleanly, 1 the plug-in failed to process or\n"
      "save, or OUT or the state could not be written completely, 2 bad input.\n",
      {{"BUNDLE", &o.bundle}, {"IN", &o.in}},
      2};
  return parseArguments(syntax, argc, argv);
}

volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// How long an instance may take to join before "slot none" is said: it
// tries when it is made, and again every 2 s should that fail (another
// process was still setting the segment up, say).
constexpr auto kJoinWait = std::chrono::seconds(5);

}  // namespace

int runPlay(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;
  // Nothing is played before every file it writes is known to be writable.
  if (const std::string bad = checkOutputs({{"the input file", o.in}}, {{"--out", o.out}, {"--save-state", o.saveState}});
      !bad.empty())
    return badInput("play: %s", bad.c_str());

  std::string why;
  FilePlayer player;
  if (!player.open(o.in, why)) return badInput("play: %s", why.c_str());
  const int rate = player.sampleRate();
  std::vector<unsigned char> state;
  if (o.state && !readStateFile(o.state, state, why))
    return badInput("play: cannot read state file '%s': %s", o.state, why.c_str());

  // The instance reads the segment's name when it is made.
  if (o.segment) ::setenv(levelsinline::kSegmentEnv, o.segment, 1);
  const std::string segment = levelsinline::registrySegmentName();

  std::string error;
  auto host = vst3host::HostContext::make(true, "levelsinline play");
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("play: %s", error.c_str());
  // Declared before the effect, so it outlives the effect's use of it on
  // every way out.
  vst3host::RecordingHandler handler;
  vst3host::Insert::Setup setup;
  setup.trackChannels = player.channels();
  setup.sampleRate = rate;
  setup.maxBlock = FilePlayer::kBlock;
  vst3host::Insert::Status status;
  auto fx = vst3host::Insert::create(*module, *host.get(), setup, status, error);
  if (!fx && status == vst3host::Insert::Status::Refused)
    return badInput("play: '%s' does not fit this effect: %s", o.in, error.c_str());
  if (!fx) return badInput("play: %s", error.c_str());
  fx->attach(handler);
  nameTrack(*fx, o.name);
  if (o.state && fx->setState(state) != vst3::kResultOk)
    return badInput("play: the plug-in refused the state in '%s'", o.state);
  AudioWriter out;
  if (o.out && !out.open(o.out, rate, fx->outChannels(), why))
    return badInput("play: cannot write '%s': %s", o.out, why.c_str());
  // How the file goes through the effect, when not as it is.
  if (const std::string note = fx->note(); !note.empty()) std::printf("play: %s\n", note.c_str());
  // Our own instance tells its registry slot; another effect holds none.
  const auto slotOf = vst3::queryInterface<levelsinline::IRegistrySlot>(fx->main().component());
  if (!fx->start()) {
    std::fprintf(stderr, "levelsinline: play: the plug-in did not start processing\n");
    return 1;
  }
  // A Linux host drives the plug-in's timers from its run loop; one that
  // registers none runs its idle step on a thread of its own.
  if (host->timerCount() == 0)
    std::fprintf(stderr, "levelsinline: play: note: the plug-in took no run-loop timer\n");
  // The first idle step now: it publishes the row of the slot the instance
  // took when it was made, so a `send` to the slot told below finds it.
  host->pump(true);

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  FilePlayer::Pace pace;
  pace.loop = o.loop;
  pace.frames = o.forSeconds > 0 ? static_cast<long long>(o.forSeconds * rate) : -1;
  pace.speed = o.speed;
  pace.out = o.out ? &out : nullptr;
  player.start(*fx, pace);
  // The main thread is the host's UI thread: it runs the run loop and takes
  // the processor's output values to the controller. The slot is told when
  // the instance holds one, and again should it ever hold another (it lost
  // its own while stalled, say).
  const auto joinBy = std::chrono::steady_clock::now() + kJoinWait;
  vst3::int32 told = -1;
  bool saidNone = false;
  while (!player.done() && !gStop) {
    host->pump();
    fx->deliverOutputChanges();
    vst3::int32 slot = -1;
    if (slotOf && slotOf->getSlot(&slot) == vst3::kResultTrue && slot != told) {
      std::printf("slot %d\n", static_cast<int>(slot));
      std::fflush(stdout);
      told = slot;
    } else if (slotOf && told < 0 && !saidNone && std::chrono::steady_clock::now() > joinBy) {
      std::printf("slot none: the registry '%s' could not be joined; the instance works alone\n", segment.c_str());
      std::fflush(stdout);
      saidNone = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  player.stop();
  host->pump(true);  // a last idle step commits what the audio thread finished
  fx->stop();

  int exit = 0;
  if (player.failed()) {
    std::fprintf(stderr, "levelsinline: play: processing or reading '%s' failed\n", o.in);
    exit = 1;
  }
  if (o.out && !out.close(why)) {
    std::fprintf(stderr, "levelsinline: play: writing '%s' failed: %s\n", o.out, why.c_str());
    exit = 1;
  }
  if (o.saveState) {
    if (const int r = saveStateFile(fx->main(), o.saveState, "play"); r != 0) return r;
  }
  std::printf("played %.1f s of audio%s\n", static_cast<double>(player.frames()) / rate, gStop ? " (stopped)" : "");
  return exit;
}

}  // namespace tools
