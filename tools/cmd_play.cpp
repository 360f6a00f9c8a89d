// levelsinline play: a small long-running host for one instance. It loads the
// bundle as a Linux host does (a host context offering a run loop, pumped on
// the main thread, which drives the plug-in's idle step), names the track
// through the channel context, and plays a file through the instance on an
// audio thread at real-time pace, so the instance sits on the machine like a
// track in a host: listed by `instances`, reached by Capture all and `send`.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "audio_file.h"
#include "cli.h"
#include "file_io.h"
#include "state_file.h"
#include "plugin/SegmentName.h"
#include "registry_rows.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

const char kHelp[] =
    "usage: levelsinline play BUNDLE IN [options]\n"
    "\n"
    "Loads the VST 3 BUNDLE as a host does and plays IN (mono or stereo; anything\n"
    "libsndfile reads) through one instance of it, block by block at real-time\n"
    "pace, until the file ends (or for --for seconds of audio, or on Ctrl-C).\n"
    "While it plays, the instance is on the machine like a track in a host:\n"
    "'levelsinline instances' lists it, Capture all and 'levelsinline send' reach\n"
    "it. It prints the registry slot it holds when it has joined.\n"
    "\n"
    "options:\n"
    "  --name TRACK       the track name the host reports to the instance\n"
    "  --loop             repeat the file from its start\n"
    "  --for SECONDS      play this many seconds of audio, then stop\n"
    "  --speed X          play X times faster than real time (0.1..100), or 'max'\n"
    "  --state FILE       restore this saved component state first (at most 1 MiB)\n"
    "  --save-state FILE  save the component state when it stops (also on Ctrl-C)\n"
    "  --out OUT.wav      write what the instance outputs (32-bit float WAV)\n"
    "  --segment NAME     the registry segment the instance joins (letters, digits,\n"
    "                     '_' and '-'), instead of the machine's own; for tests\n"
    "\n"
    "exit status: 0 played and stopped cleanly, 1 the plug-in failed to process or\n"
    "save, or OUT or the state could not be written completely, 2 bad input.\n";

constexpr int kBlock = 512;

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
  const char* pos[2] = {};
  int npos = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (isHelp(a)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(a, "--loop") == 0) {
      o.loop = true;
      continue;
    }
    if (a[0] == '-' && a[1] == '-') {
      static const char* const kValued[] = {"--name", "--for", "--speed", "--state", "--save-state", "--out", "--segment"};
      bool known = false;
      for (const char* k : kValued) known = known || std::strcmp(a, k) == 0;
      if (!known) return badInput("play: unknown option '%s' (try 'levelsinline play --help')", a);
      if (i + 1 >= argc) return badInput("play: %s needs a value", a);
      const char* v = argv[++i];
      if (std::strcmp(a, "--name") == 0) {
        o.name = v;
      } else if (std::strcmp(a, "--for") == 0) {
        if (!parseDouble(v, o.forSeconds) || o.forSeconds <= 0 || o.forSeconds > 1e7)
          return badInput("play: --for takes a number of seconds above 0, not '%s'", v);
      } else if (std::strcmp(a, "--speed") == 0) {
        if (std::strcmp(v, "max") == 0) {
          o.speed = 0;
        } else if (!parseDouble(v, o.speed) || o.speed < 0.1 || o.speed > 100) {
          return badInput("play: --speed takes a number from 0.1 to 100 or 'max', not '%s'", v);
        }
      } else if (std::strcmp(a, "--state") == 0) {
        o.state = v;
      } else if (std::strcmp(a, "--save-state") == 0) {
        o.saveState = v;
      } else if (std::strcmp(a, "--out") == 0) {
        o.out = v;
      } else {
        if (!levelsinline::plainSegmentName(v))
          return badInput("play: --segment takes 1 to 64 letters, digits, '_' or '-', not '%s'", v);
        o.segment = v;
      }
      continue;
    }
    if (npos == 2) return badInput("play: too many arguments ('%s')", a);
    pos[npos++] = a;
  }
  if (npos < 2) return badInput("play: needs BUNDLE and IN (try 'levelsinline play --help')");
  o.bundle = pos[0];
  o.in = pos[1];
  return -1;
}

volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// The audio thread: reads the file in chunks, feeds the instance block by
// block at the wanted pace, and writes what comes out.
struct Player {
  vst3host::Instance& inst;
  AudioReader& in;
  AudioWriter* out;
  const Options& o;
  int rate;
  int nch;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  bool failed = false;
  long long frames = 0;

  void run() {
    std::vector<double> inter(static_cast<size_t>(kBlock) * nch), outInter(inter.size());
    std::vector<float> ib[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> ob[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    const float* ip[2] = {ib[0].data(), ib[1].data()};
    float* op[2] = {ob[0].data(), ob[1].data()};
    const long long limit = o.forSeconds > 0 ? static_cast<long long>(o.forSeconds * rate) : -1;
    const auto start = std::chrono::steady_clock::now();
    while (!stop.load() && (limit < 0 || frames < limit)) {
      int want = kBlock;
      if (limit >= 0 && limit - frames < want) want = static_cast<int>(limit - frames);
      long long got = in.read(inter.data(), want);
      if (got == 0 && o.loop) {
        if (!in.rewind()) break;
        got = in.read(inter.data(), want);
      }
      if (got <= 0) {
        failed = got < 0;
        break;
      }
      const int n = static_cast<int>(got);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < nch; ++c) ib[c][i] = static_cast<float>(inter[static_cast<size_t>(i) * nch + c]);
      if (inst.process(ip, nch, op, nch, n) != vst3::kResultOk) {
        failed = true;
        break;
      }
      if (out) {
        for (int i = 0; i < n; ++i)
          for (int c = 0; c < nch; ++c) outInter[static_cast<size_t>(i) * nch + c] = ob[c][i];
        if (!out->write(outInter.data(), n)) {
          failed = true;
          break;
        }
      }
      frames += n;
      if (o.speed > 0) {
        const double due = static_cast<double>(frames) / rate / o.speed;
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(due)));
      }
    }
    done = true;
  }
};

// The slot this process's instance holds: the live slot that was not there
// before it joined, preferring the one named as the instance calls itself.
int findOwnSlot(vuvir::shm::SegmentView& view, const bool (&before)[vuvir::shm::kSlotCount], const char* name) {
  if (!view.seg && view.attach(false) != vuvir::shm::ViewStatus::Ok) return -1;
  ListedRow rows[vuvir::shm::kSlotCount];
  const int n = listRows(*view.seg, static_cast<long long>(std::time(nullptr)), rows);
  int fresh = -1, count = 0;
  for (int i = 0; i < n; ++i) {
    const int k = rows[i].slot;
    if (before[k]) continue;
    const std::string shown = rows[i].row.name;
    const bool named = name ? shown == name : shown == "Instance " + std::to_string(k + 1);
    if (named) return k;
    fresh = k;
    ++count;
  }
  return count == 1 ? fresh : -1;
}

}  // namespace

int runPlay(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;
  if (o.out && sameFile(o.out, o.in)) return badInput("play: --out '%s' is the input file; write to another file", o.out);
  if (o.saveState && sameFile(o.saveState, o.in))
    return badInput("play: --save-state '%s' is the input file; save to another file", o.saveState);

  std::string why;
  AudioReader in;
  if (!in.open(o.in, why)) return badInput("play: %s", why.c_str());
  const int rate = in.info().samplerate;
  const int nch = in.channels();
  std::vector<unsigned char> state;
  if (o.state && !readStateFile(o.state, state, why))
    return badInput("play: cannot read state file '%s': %s", o.state, why.c_str());

  // The instance reads the segment's name when it is made.
  if (o.segment) ::setenv(levelsinline::kSegmentEnv, o.segment, 1);
  const std::string segment = levelsinline::registrySegmentName();
  bool before[vuvir::shm::kSlotCount] = {};
  vuvir::shm::SegmentView view(segment.c_str());
  if (view.attach(false) == vuvir::shm::ViewStatus::Ok) {
    ListedRow rows[vuvir::shm::kSlotCount];
    const int n = listRows(*view.seg, static_cast<long long>(std::time(nullptr)), rows);
    for (int i = 0; i < n; ++i) before[rows[i].slot] = true;
  }

  std::string error;
  auto host = vst3host::HostContext::make(true, "levelsinline play");
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("play: %s", error.c_str());
  // Declared before the instance, so it outlives the instance's use of it
  // on every way out.
  vst3host::RecordingHandler handler;
  auto inst = vst3host::Instance::create(*module, *host.get(), error);
  if (!inst) return badInput("play: %s", error.c_str());
  inst->setComponentHandler(&handler);
  if (o.name) {
    auto list = vst3host::AttributeList::make();
    list->setText(vst3::ChannelContext::kChannelNameKey, o.name);
    list->setInt(vst3::ChannelContext::kChannelNameLengthKey, static_cast<vst3::int64>(vst3::toUtf16(o.name).size()));
    inst->setChannelContext(list.get());
  }
  const vst3::SpeakerArrangement arr = nch == 1 ? vst3::SpeakerArr::kMono : vst3::SpeakerArr::kStereo;
  if (inst->setupProcessing(rate, kBlock, false) != vst3::kResultOk)
    return badInput("play: the plug-in does not process 32-bit samples");
  inst->setBusArrangements(arr, arr);
  inst->activateMainBuses(true);
  if (o.state && inst->setState(state) != vst3::kResultOk)
    return badInput("play: the plug-in refused the state in '%s'", o.state);
  AudioWriter out;
  if (o.out && !out.open(o.out, rate, nch, why)) return badInput("play: cannot write '%s': %s", o.out, why.c_str());
  if (!inst->start()) {
    std::fprintf(stderr, "levelsinline: play: the plug-in did not start processing\n");
    return 1;
  }
  // A Linux host drives the plug-in's timers from its run loop; one that
  // registers none runs its idle step on a thread of its own.
  if (host->timerCount() == 0)
    std::fprintf(stderr, "levelsinline: play: note: the plug-in took no run-loop timer\n");

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  Player player{*inst, in, o.out ? &out : nullptr, o, rate, nch};
  std::thread audio([&] { player.run(); });
  // The main thread is the host's UI thread: it runs the run loop.
  const auto joinBy = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  bool told = false;
  while (!player.done.load() && !gStop) {
    host->pump();
    if (!told && std::chrono::steady_clock::now() > joinBy) {
      std::printf("slot none: the registry '%s' could not be joined; the instance works alone\n", segment.c_str());
      std::fflush(stdout);
      told = true;
    }
    if (!told) {
      const int k = findOwnSlot(view, before, o.name);
      if (k >= 0) {
        std::printf("slot %d\n", k);
        std::fflush(stdout);
        told = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  player.stop = true;
  audio.join();
  host->pump(true);  // a last idle step commits what the audio thread finished
  inst->stop();

  int status = 0;
  if (player.failed) {
    std::fprintf(stderr, "levelsinline: play: processing or reading '%s' failed\n", o.in);
    status = 1;
  }
  if (o.out && !out.close(why)) {
    std::fprintf(stderr, "levelsinline: play: writing '%s' failed: %s\n", o.out, why.c_str());
    status = 1;
  }
  if (o.saveState) {
    if (const int r = saveStateFile(*inst, o.saveState, "play"); r != 0) return r;
  }
  std::printf("played %.1f s of audio%s\n", static_cast<double>(player.frames) / rate, gStop ? " (stopped)" : "");
  return status;
}

}  // namespace tools
