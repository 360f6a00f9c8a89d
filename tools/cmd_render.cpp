// levelsinline render: an audio file through a VST 3 bundle, driven by our own
// host exactly as a host would (set-up, state, parameter changes, blocks).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_file.h"
#include "cli.h"
#include "file_io.h"
#include "options.h"
#include "state_file.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

// Upper limit for --block. It bounds the buffers in renderBlocks and keeps the later conversions
// of the block size to int lossless.
constexpr long long kMaxBlock = 8192;

// One --set as typed, with the value in the parameter's own units. It can only be checked once the
// plug-in is loaded and its parameters are known.
struct Setting {
  std::string name;
  double value;
};

struct Options {
  const char* bundle = nullptr;
  const char* in = nullptr;
  const char* out = nullptr;
  // Kept in command-line order and applied in that order, so when a parameter is named twice the
  // later value is set last.
  std::vector<Setting> sets;
  const char* state = nullptr;
  const char* saveState = nullptr;
  long long block = 512;
  bool float64 = false;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  const Syntax syntax{
      "render",
      "usage: levelsinline render BUNDLE IN OUT [options]\n"
      "\n"
      "Processes IN (mono or stereo; anything libsndfile reads) through the audio\n"
      "effect of the VST 3 BUNDLE and writes OUT as a 32-bit float WAV with the\n"
      "same rate. The plug-in is set up for the file's sample rate and offered\n"
      "the file's arrangement (mono or stereo) for its main buses.\n"
      "\n"
      "An effect that takes another channel count is fitted as a host fits it,\n"
      "and one line says how: a mono file feeds both inputs of a stereo effect;\n"
      "a stereo file goes through a mono effect one channel per instance (two\n"
      "instances, set alike). OUT has the channels the effect gives. An effect\n"
      "that fits neither way (no audio input, more than two channels, mono in\n"
      "and stereo out for a stereo file) is refused with exit status 2.\n",
      {
          {"--set", "NAME=VALUE",
           "set the parameter titled NAME to VALUE in its own units\n"
           "before the first block, after any --state (repeatable),\n"
           "e.g. --set Trim=6; read-only parameters are refused",
           [&o](const char* v) {
             // Splits at the last equals sign, because a title may contain one and a number
             // cannot: "A=B=6" sets "A=B" to 6. An empty name, as in "=6", is refused below.
             const char* eq = std::strrchr(v, '=');
             double d = 0;
             if (!eq || eq == v || !parseDouble(eq + 1, d))
               return format("--set takes NAME=VALUE with a number, not '%s'", v);
             o.sets.push_back({std::string(v, eq), d});
             return std::string();
           }},
          {"--state", "FILE", "restore this saved component state first (at most 1 MiB)", keepText(o.state)},
          {"--save-state", "FILE", "save the component state after processing", keepText(o.saveState)},
          {"--block", "N", "frames per process call, 1..8192 (default 512)", blockFrames(o.block, kMaxBlock)},
          {"--float64", nullptr, "process 64-bit samples (default 32-bit)", setFlag(o.float64)},
      },
      "\n"
      "OUT must not be IN or the --state file.\n"
      "\n"
      "exit status: 0 success, 1 the plug-in failed to process or save, or OUT or\n"
      "the state could not be written completely (a full disk), 2 bad input\n"
      "(arguments, unreadable files, a bundle that does not load, an effect the\n"
      "file's channels do not fit, an unknown or read-only parameter or a bad\n"
      "value, a state the plug-in refuses, an output that cannot be created).\n",
      {{"BUNDLE", &o.bundle}, {"IN", &o.in}, {"OUT", &o.out}},
      3};
  return parseArguments(syntax, argc, argv);
}

// The text of a number as typed back: "-24.0000001", not "-24".
std::string num(double v) {
  // Without a precision, to_chars gives the shortest text that reads back as the same double,
  // whatever the locale. That is at most 24 characters, so 32 are enough. It writes no terminator,
  // hence the end pointer in the return.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Checks a --set value against the parameter's range and steps; empty when
// it is accepted, else the reason.
std::string checkSetting(const Setting& s, const vst3host::ParamDesc& d) {
  if (d.flags & vst3::ParameterInfo::kIsReadOnly)
    return s.name + " is read-only: the plug-in reports it and takes no value for it";
  // A parameter may run downwards, with its minimum above its maximum, so the ends are sorted
  // before the comparison. Both ends are accepted values.
  const double lo = d.minPlain < d.maxPlain ? d.minPlain : d.maxPlain;
  const double hi = d.minPlain < d.maxPlain ? d.maxPlain : d.minPlain;
  if (s.value < lo || s.value > hi)
    return s.name + " must lie from " + num(lo) + " to " + num(hi) + ", not " + num(s.value);
  // A step count of 0 means a continuous parameter, for which every value in range will do. The
  // second test keeps an empty range from dividing by zero.
  if (d.stepCount > 0 && hi > lo) {
    // A stepped parameter (an on/off switch, a choice) takes whole steps only.
    const double pos = (s.value - lo) / (hi - lo) * d.stepCount;
    // With a range of 0 to 10 in 4 steps, 5 lands on position 2 and passes, while 6 lands on 2.4
    // and is refused with a step size of 2.5. The tolerance absorbs the rounding of the division,
    // so a value typed in decimals still counts as a whole step.
    if (std::fabs(pos - std::round(pos)) > 1e-9) {
      if (d.stepCount == 1) return s.name + " is " + num(lo) + " or " + num(hi) + ", not " + num(s.value);
      return s.name + " takes steps of " + num((hi - lo) / d.stepCount) + " from " + num(lo) + " to " +
             num(hi) + ", not " + num(s.value);
    }
  }
  return {};
}

// Processes the whole file block by block in sample type T; the file itself
// is read and written in large chunks whatever the block size. Returns the
// frames processed, or -1 when processing, reading or writing failed.
template <class T>
long long renderBlocks(vst3host::Insert& fx, AudioReader& in, AudioWriter& out, int block) {
  // The two counts can differ: a mono file through a stereo effect has one channel in and two out.
  // Neither may exceed 2, the size of the channel arrays below.
  const int nin = fx.trackChannels(), nout = fx.outChannels();
  std::vector<double> inter(static_cast<size_t>(block) * nin), outInter(static_cast<size_t>(block) * nout);
  std::vector<T> ib[2] = {std::vector<T>(block), std::vector<T>(block)};
  std::vector<T> ob[2] = {std::vector<T>(block), std::vector<T>(block)};
  // These pointers are taken once for the whole run, so the vectors must not be resized inside the
  // loop. Both channels have storage even when only one is used; an unused input stays at zero.
  const T* ip[2] = {ib[0].data(), ib[1].data()};
  T* op[2] = {ob[0].data(), ob[1].data()};
  long long total = 0;
  for (;;) {
    const long long got = in.read(inter.data(), block);
    if (got < 0) return -1;
    if (got == 0) break;
    // The last block is usually shorter: 1200 frames at a block size of 512 go through as 512, 512
    // and 176. Everything below therefore works on n and not on the block size.
    const int n = static_cast<int>(got);
    // The file's frames are interleaved and the plug-in wants one array per channel: in a stereo
    // file the right sample of frame 3 is at 3 * 2 + 1 = 7.
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < nin; ++c) ib[c][i] = static_cast<T>(inter[static_cast<size_t>(i) * nin + c]);
    if (fx.process(ip, op, n) != vst3::kResultOk) return -1;
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < nout; ++c) outInter[static_cast<size_t>(i) * nout + c] = static_cast<double>(ob[c][i]);
    // As many frames are written as were read, and the loop ends with the file, so no further
    // blocks are run for a tail that would ring on after it.
    if (!out.write(outInter.data(), n)) return -1;
    total += n;
  }
  return total;
}

}  // namespace

// The order of the steps protects an existing OUT: arguments, input, state, bundle, channel fit
// and settings are all dealt with before OUT is opened, so a mistake in any of them leaves the old
// file as it was.
int runRender(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;

  // Writing OUT truncates it: it must be none of the inputs, whatever it is
  // called (the same file by another name or link included). The state may
  // be saved back into the file it was restored from.
  if (const std::string bad = checkOutputs({{"the input file", o.in}}, {{"OUT", o.out}, {"--save-state", o.saveState}});
      !bad.empty())
    return badInput("render: %s", bad.c_str());
  if (o.state && sameFile(o.out, o.state))
    return badInput("render: OUT '%s' is the --state file; write to another file", o.out);

  std::string why;
  AudioReader in;
  if (!in.open(o.in, why)) return badInput("render: %s", why.c_str());
  const SF_INFO& info = in.info();
  std::vector<unsigned char> state;
  if (o.state && !readStateFile(o.state, state, why))
    return badInput("render: cannot read state file '%s': %s", o.state, why.c_str());

  std::string error;
  auto host = vst3host::HostContext::make();
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("render: %s", error.c_str());
  vst3host::Insert::Setup setup;
  setup.trackChannels = info.channels;
  setup.sampleRate = info.samplerate;
  setup.maxBlock = static_cast<int>(o.block);
  setup.float64 = o.float64;
  vst3host::Insert::Status status;
  auto fx = vst3host::Insert::create(*module, *host.get(), setup, status, error);
  // The status separates a file whose channels do not fit from other failures to set up the
  // effect, so that the message can name the input file.
  if (!fx && status == vst3host::Insert::Status::Refused)
    return badInput("render: '%s' does not fit this effect: %s", o.in, error.c_str());
  if (!fx) return badInput("render: %s", error.c_str());
  if (o.state && fx->setState(state) != vst3::kResultOk)
    return badInput("render: the plug-in refused the state in '%s'", o.state);

  vst3host::Instance& inst = fx->main();
  // Runs after the state is restored, since restoring later could overwrite these values. Names
  // and ranges are looked up on the main instance, but the value is set through the insert, which
  // may hold two instances for a stereo file.
  for (const Setting& s : o.sets) {
    const int idx = inst.paramIndex(s.name);
    if (idx < 0) return badInput("render: the plug-in has no parameter '%s'", s.name.c_str());
    vst3host::ParamDesc d;
    inst.paramInfo(idx, d);
    if (const std::string bad = checkSetting(s, d); !bad.empty()) return badInput("render: %s", bad.c_str());
    // The value was checked in plain units, but VST 3 passes parameters as 0 to 1. The plug-in's
    // controller converts it, because the curve between the two need not be linear.
    fx->setParameter(d.id, inst.controller()->plainParamToNormalized(d.id, s.value));
  }

  AudioWriter out;
  // The channel count of OUT is the effect's and not the file's, so it is known only once the
  // effect has been created.
  const int nch = fx->outChannels();
  if (!out.open(o.out, info.samplerate, nch, why)) return badInput("render: cannot write '%s': %s", o.out, why.c_str());
  // A damaged header is no reason to stop: the warning goes to stderr and the frames that can be
  // read are rendered.
  if (const std::string trouble = in.headerTrouble(); !trouble.empty()) {
    std::fprintf(stderr, "levelsinline: render: warning: '%s' has a damaged header (%s); reading the %lld frames it holds\n",
                 o.in, trouble.c_str(), static_cast<long long>(info.frames));
  }

  // How the file goes through the effect, when not as it is.
  if (const std::string note = fx->note(); !note.empty()) std::printf("render: %s\n", note.c_str());
  if (!fx->start()) {
    std::fprintf(stderr, "levelsinline: render: the plug-in did not start processing\n");
    return 1;
  }
  const int block = static_cast<int>(o.block);
  // The sample type chosen here must agree with the float64 flag given at set-up, as the plug-in
  // was prepared for that size only.
  const long long frames =
      o.float64 ? renderBlocks<double>(*fx, in, out, block) : renderBlocks<float>(*fx, in, out, block);
  fx->stop();
  // Closed even after a failed run, and before the test, because a write error such as a full disk
  // may only show here. The reason is printed only when closing failed.
  const bool written = out.close(why);
  if (frames < 0 || !written) {
    std::fprintf(stderr, "levelsinline: render: processing or writing '%s' failed%s%s\n", o.out,
                 written ? "" : ": ", written ? "" : why.c_str());
    return 1;
  }
  // Saved after processing has stopped, so it holds what the run left in the plug-in, and only
  // once OUT is complete. It is the main instance's state, also when two instances were used.
  if (o.saveState) {
    if (const int r = saveStateFile(inst, o.saveState, "render"); r != 0) return r;
  }
  std::printf("rendered %lld frames, %d channel%s, %d Hz, into %s\n", frames, nch, nch == 1 ? "" : "s",
              info.samplerate, o.out);
  return 0;
}

}  // namespace tools
