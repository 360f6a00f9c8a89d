// levelsinline render: an audio file through a VST 3 bundle, driven by our own
// host exactly as a host would (set-up, state, parameter changes, blocks).
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli.h"
#include "vst3host/vst3host.h"

namespace tools {

namespace {

const char kHelp[] =
    "usage: levelsinline render BUNDLE IN OUT [options]\n"
    "\n"
    "Processes IN (mono or stereo; anything libsndfile reads) through the audio\n"
    "effect of the VST 3 BUNDLE and writes OUT as a 32-bit float WAV with the\n"
    "same rate and channels. The plug-in is set up for the file's sample rate,\n"
    "with a mono or stereo main bus as the file has.\n"
    "\n"
    "options:\n"
    "  --set NAME=VALUE   set the parameter titled NAME to VALUE in its own units\n"
    "                     before the first block, after any --state (repeatable),\n"
    "                     e.g. --set Trim=6\n"
    "  --state FILE       restore this saved component state first\n"
    "  --save-state FILE  save the component state after processing\n"
    "  --block N          frames per process call, 1..8192 (default 512)\n"
    "  --float64          process 64-bit samples (default 32-bit)\n"
    "\n"
    "exit status: 0 success, 1 the plug-in failed to process or save, 2 bad\n"
    "input (arguments, unreadable files, a bundle that does not load, an\n"
    "unknown parameter or value, a state the plug-in refuses).\n";

constexpr long long kMaxBlock = 8192;

struct Setting {
  std::string name;
  double value;
};

struct Options {
  const char* bundle = nullptr;
  const char* in = nullptr;
  const char* out = nullptr;
  std::vector<Setting> sets;
  const char* state = nullptr;
  const char* saveState = nullptr;
  long long block = 512;
  bool float64 = false;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  const char* pos[3] = {};
  int npos = 0;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (isHelp(a)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(a, "--float64") == 0) {
      o.float64 = true;
      continue;
    }
    if (a[0] == '-' && a[1] == '-') {
      const bool known = std::strcmp(a, "--set") == 0 || std::strcmp(a, "--state") == 0 ||
                         std::strcmp(a, "--save-state") == 0 || std::strcmp(a, "--block") == 0;
      if (!known) return badInput("render: unknown option '%s' (try 'levelsinline render --help')", a);
      if (i + 1 >= argc) return badInput("render: %s needs a value", a);
      const char* v = argv[++i];
      if (std::strcmp(a, "--set") == 0) {
        const char* eq = std::strrchr(v, '=');
        double d = 0;
        if (!eq || eq == v || !parseDouble(eq + 1, d))
          return badInput("render: --set takes NAME=VALUE with a number, not '%s'", v);
        o.sets.push_back({std::string(v, eq), d});
      } else if (std::strcmp(a, "--state") == 0) {
        o.state = v;
      } else if (std::strcmp(a, "--save-state") == 0) {
        o.saveState = v;
      } else if (!parseInt(v, o.block) || o.block < 1 || o.block > kMaxBlock) {
        return badInput("render: --block must be a whole number of frames from 1 to %lld, not '%s'", kMaxBlock, v);
      }
      continue;
    }
    if (npos == 3) return badInput("render: too many arguments ('%s')", a);
    pos[npos++] = a;
  }
  if (npos < 3) return badInput("render: needs BUNDLE, IN and OUT (try 'levelsinline render --help')");
  o.bundle = pos[0];
  o.in = pos[1];
  o.out = pos[2];
  return -1;
}

bool readFile(const char* path, std::vector<unsigned char>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool writeFile(const char* path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

struct SndFile {
  SNDFILE* f = nullptr;
  ~SndFile() {
    if (f) sf_close(f);
  }
};

// Processes the whole file block by block in sample type T.
template <class T>
bool renderBlocks(vst3host::Instance& inst, SNDFILE* in, SNDFILE* out, int nch, int block,
                  vst3host::ParameterChanges& first) {
  std::vector<double> inter(static_cast<size_t>(block) * nch), outInter(inter.size());
  std::vector<T> ib[2] = {std::vector<T>(block), std::vector<T>(block)};
  std::vector<T> ob[2] = {std::vector<T>(block), std::vector<T>(block)};
  const T* ip[2] = {ib[0].data(), ib[1].data()};
  T* op[2] = {ob[0].data(), ob[1].data()};
  bool firstBlock = true;
  for (;;) {
    const sf_count_t got = sf_readf_double(in, inter.data(), block);
    if (got <= 0) break;
    const int n = static_cast<int>(got);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < nch; ++c) ib[c][i] = static_cast<T>(inter[static_cast<size_t>(i) * nch + c]);
    if (inst.process(ip, nch, op, nch, n, firstBlock ? &first : nullptr) != vst3::kResultOk) return false;
    firstBlock = false;
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < nch; ++c) outInter[static_cast<size_t>(i) * nch + c] = static_cast<double>(ob[c][i]);
    if (sf_writef_double(out, outInter.data(), n) != n) return false;
  }
  return sf_error(in) == SF_ERR_NO_ERROR;
}

}  // namespace

int runRender(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;

  SF_INFO info{};
  SndFile in;
  in.f = sf_open(o.in, SFM_READ, &info);
  if (!in.f) return badInput("render: cannot read '%s': %s", o.in, sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
    return badInput("render: '%s' has %d channels; mono or stereo only", o.in, info.channels);
  if (info.samplerate <= 0) return badInput("render: '%s' has no sample rate", o.in);
  std::vector<unsigned char> state;
  if (o.state && !readFile(o.state, state)) return badInput("render: cannot read state file '%s'", o.state);

  std::string error;
  auto host = vst3host::HostContext::make();
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("render: %s", error.c_str());
  auto inst = vst3host::Instance::create(*module, *host.get(), error);
  if (!inst) return badInput("render: %s", error.c_str());

  const int nch = info.channels;
  const int block = static_cast<int>(o.block);
  const vst3::SpeakerArrangement arr = nch == 1 ? vst3::SpeakerArr::kMono : vst3::SpeakerArr::kStereo;
  if (inst->setupProcessing(info.samplerate, block, o.float64) != vst3::kResultOk)
    return badInput("render: the plug-in does not process %s-bit samples", o.float64 ? "64" : "32");
  inst->setBusArrangements(arr, arr);
  inst->activateMainBuses(true);
  if (o.state && inst->setState(state) != vst3::kResultOk)
    return badInput("render: the plug-in refused the state in '%s'", o.state);

  vst3host::ParameterChanges first(static_cast<int>(o.sets.size()) + 1);
  for (const Setting& s : o.sets) {
    const int idx = inst->paramIndex(s.name);
    if (idx < 0) return badInput("render: the plug-in has no parameter '%s'", s.name.c_str());
    vst3host::ParamDesc d;
    inst->paramInfo(idx, d);
    const double lo = d.minPlain < d.maxPlain ? d.minPlain : d.maxPlain;
    const double hi = d.minPlain < d.maxPlain ? d.maxPlain : d.minPlain;
    if (s.value < lo || s.value > hi)
      return badInput("render: %s must lie from %g to %g, not %g", s.name.c_str(), lo, hi, s.value);
    const double norm = inst->controller()->plainParamToNormalized(d.id, s.value);
    inst->controller()->setParamNormalized(d.id, norm);
    first.add(d.id, 0, norm);
  }

  SF_INFO oinfo{};
  oinfo.samplerate = info.samplerate;
  oinfo.channels = nch;
  oinfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SndFile out;
  out.f = sf_open(o.out, SFM_WRITE, &oinfo);
  if (!out.f) return badInput("render: cannot write '%s': %s", o.out, sf_strerror(nullptr));

  if (!inst->start()) {
    std::fprintf(stderr, "levelsinline: render: the plug-in did not start processing\n");
    return 1;
  }
  const bool ok = o.float64 ? renderBlocks<double>(*inst, in.f, out.f, nch, block, first)
                            : renderBlocks<float>(*inst, in.f, out.f, nch, block, first);
  inst->stop();
  if (!ok) {
    std::fprintf(stderr, "levelsinline: render: processing or writing '%s' failed\n", o.out);
    return 1;
  }
  if (o.saveState) {
    std::vector<unsigned char> saved;
    if (!inst->getState(saved)) {
      std::fprintf(stderr, "levelsinline: render: the plug-in returned no state\n");
      return 1;
    }
    if (!writeFile(o.saveState, saved)) return badInput("render: cannot write state file '%s'", o.saveState);
  }
  std::printf("rendered %lld frames, %d channel%s, %d Hz, into %s\n", static_cast<long long>(info.frames), nch,
              nch == 1 ? "" : "s", info.samplerate, o.out);
  return 0;
}

}  // namespace tools
