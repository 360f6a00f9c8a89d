// levelsinline analyze: a recording through the capture meter, block by host
// block, exactly as the plug-in's audio path feeds it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_file.h"
#include "cli.h"
#include "json/json_writer.h"
#include "options.h"
#include "plugin/Params.h"
#include "ui/panel/panel_text.h"
#include "vuvir/meter.h"

namespace tools {

namespace {

// The four capture settings take the plug-in's parameter ranges and defaults.
struct SettingOption {
  const char* flag;
  const char* value;  // metavariable in the help
  const char* unit;   // as the help words it
  EParams param;
};
constexpr SettingOption kSettingOptions[] = {
    {"--seconds", "S", "s of sound", kCaptureLength},
    {"--sustained", "DB", "dB RMS", kSustainedTarget},
    {"--percussive", "DB", "dB RMS", kPercussiveTarget},
    {"--ceiling", "DB", "dBFS", kPeakCeiling},
};

double& settingOf(vuvir::Settings& s, EParams p) {
  switch (p) {
    case kCaptureLength: return s.captureSeconds;
    case kSustainedTarget: return s.sustainedTargetDb;
    case kPercussiveTarget: return s.percussiveTargetDb;
    default: return s.peakCeilingDb;
  }
}

constexpr long long kMaxBlock = 65536;
// A looped file that keeps no new sound block within this many frames is
// given up on even if its block alignment has not come round yet.
constexpr long long kGiveUpFrames = 1LL << 28;

struct Options {
  const char* file = nullptr;
  vuvir::Settings settings;
  long long block = 512;
  bool loop = false;
  bool json = false;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  std::vector<Option> options;
  for (const auto& opt : kSettingOptions) {
    const auto& d = levelsinline::kParamDefs[opt.param];
    const std::string what = opt.param == kCaptureLength ? std::string("capture length") : std::string(d.name);
    options.push_back({opt.flag, opt.value, format("%s, %g..%g %s (default %g)", what.c_str(), d.min, d.max, opt.unit, d.def),
                       [&o, &opt, &d](const char* v) {
                         double x = 0;
                         if (!parseDouble(v, x) || x < d.min || x > d.max)
                           return format("%s must be a number from %g to %g, not '%s'", opt.flag, d.min, d.max, v);
                         settingOf(o.settings, opt.param) = x;
                         return std::string();
                       }});
  }
  options.push_back({"--mode", "M", "auto, percussive or sustained (default auto)", [&o](const char* v) {
                       if (std::strcmp(v, "auto") == 0) o.settings.mode = vuvir::Mode::Auto;
                       else if (std::strcmp(v, "percussive") == 0) o.settings.mode = vuvir::Mode::Percussive;
                       else if (std::strcmp(v, "sustained") == 0) o.settings.mode = vuvir::Mode::Sustained;
                       else return format("--mode must be auto, percussive or sustained, not '%s'", v);
                       return std::string();
                     }});
  options.push_back({"--block", "FRAMES", "host block size, 1..65536 frames (default 512)", blockFrames(o.block, kMaxBlock)});
  options.push_back({"--loop", nullptr, "repeat the file from its start until the capture completes", setFlag(o.loop)});
  options.push_back({"--json", nullptr, "print one JSON object instead of text", setFlag(o.json)});
  const Syntax syntax{"analyze",
                      "usage: levelsinline analyze FILE [options]\n"
                      "\n"
                      "Feeds a recording (WAV, AIFF, FLAC, or anything else libsndfile reads; mono\n"
                      "or stereo) through the capture meter in host-sized blocks and prints what a\n"
                      "capture would decide. Silence does not count towards the capture length.\n",
                      std::move(options),
                      "\n"
                      "exit status: 0 a valid result, 1 the capture did not complete or gave no\n"
                      "result, 2 bad input.\n",
                      {{"FILE", &o.file}},
                      1};
  return parseArguments(syntax, argc, argv);
}

struct Run {
  bool completed = false;
  bool gaveUp = false;  // looped without any prospect of completing
  long long passes = 0;
  vuvir::Analysis result;
};

// Samples beyond this magnitude (+60 dBFS) are no recording: the meter's
// block powers would overflow and the result would read "inf dB".
constexpr double kMaxSample = 1000;

enum class Fed { Done, ReadError, OutOfRange };

// Feeds the file through the meter, repeating it with `loop`.
Fed capture(AudioReader& f, const Options& o, vuvir::Meter& m, Run& run) {
  const SF_INFO& info = f.info();
  const int nch = info.channels;
  const int block = static_cast<int>(o.block);
  std::vector<double> interleaved(static_cast<size_t>(block) * nch);
  std::vector<double> ch[2] = {std::vector<double>(block), std::vector<double>(block)};
  double* ptrs[2] = {ch[0].data(), ch[1].data()};

  m.prepare(static_cast<double>(info.samplerate), o.settings);
  m.start(o.settings);

  // When a pass ends at a block alignment already seen without a block kept
  // since, the meter's state repeats and the capture can never complete.
  std::vector<int> keptAtAlignment(static_cast<size_t>(m.blockLen), -1);
  long long framesSinceKept = 0;
  int lastKept = 0;
  for (;;) {
    if (run.passes > 0 && !f.rewind()) return Fed::ReadError;
    ++run.passes;
    for (;;) {
      const long long got = f.read(interleaved.data(), block);
      if (got < 0) return Fed::ReadError;
      if (got == 0) break;
      const int n = static_cast<int>(got);
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < nch; ++c) {
          const double v = interleaved[static_cast<size_t>(i) * nch + c];
          if (!(std::fabs(v) <= kMaxSample)) return Fed::OutOfRange;  // NaN fails too
          ch[c][i] = v;
        }
      }
      if (m.process(ptrs, nch, n)) {
        run.completed = true;
        run.result = m.takeResult();
        return Fed::Done;
      }
      framesSinceKept = m.blocksKept != lastKept ? 0 : framesSinceKept + n;
      lastKept = m.blocksKept;
    }
    if (!o.loop) return Fed::Done;
    int& seen = keptAtAlignment[static_cast<size_t>(m.blockFrames)];
    if (seen == m.blocksKept || framesSinceKept > kGiveUpFrames) {
      run.gaveUp = true;
      return Fed::Done;
    }
    seen = m.blocksKept;
  }
}

void printJson(const Options& o, const SF_INFO& info, const vuvir::Meter& m, const Run& run) {
  const vuvir::Analysis& a = run.result;
  json::Writer w;
  w.beginObject();
  w.member("file", o.file);
  w.member("sampleRate", info.samplerate);
  w.member("channels", info.channels);
  w.member("completed", run.completed);
  w.member("blocksKept", static_cast<int>(m.blocksKept));
  w.member("blocksNeeded", static_cast<int>(m.blocksNeeded));
  w.member("valid", a.valid);
  w.member("rmsDb", a.rmsDb);
  w.member("peakDb", a.peakDb);
  w.member("crestDb", a.crestDb);
  w.member("density", a.density);
  w.member("spreadDb", a.spreadDb);
  w.member("heard", static_cast<int>(a.heard));
  w.member("stagedAs", static_cast<int>(a.stagedAs));
  w.member("targetDb", a.targetDb);
  w.member("gainDb", a.gainDb);
  w.member("peakHeld", a.peakHeld);
  w.member("closeCall", a.valid && vuvir::isCloseCall(a.density, a.spreadDb));
  w.endObject();
  std::printf("%s\n", w.text().c_str());
}

void printText(const Options& o, const SF_INFO& info, const vuvir::Meter& m, const Run& run) {
  const vuvir::Analysis& a = run.result;
  std::printf("file:       %s (%d Hz, %s)\n", o.file, info.samplerate,
              info.channels == 1 ? "mono" : "stereo");
  const double seconds = m.blocksKept / 100.0, needed = m.blocksNeeded / 100.0;
  if (!run.completed) {
    std::printf("capture:    not complete: %.2f of %.2f s of sound heard", seconds, needed);
    if (run.gaveUp) {
      std::printf(" (the repeated file brings no more sound)\n");
    } else {
      std::printf(" (silence does not count; --loop repeats the file)\n");
    }
    return;
  }
  std::printf("capture:    complete, %.2f s of sound", needed);
  if (run.passes > 1) std::printf(" (file played %lld times)", run.passes);
  std::printf("\n");
  if (!a.valid) {
    std::printf("result:     none: too little sound once the pauses were removed\n");
    return;
  }
  const bool close = vuvir::isCloseCall(a.density, a.spreadDb);
  std::printf("heard:      %s (density %.2f, spread %.1f dB)%s\n", liui::kindName(static_cast<int>(a.heard)),
              a.density, a.spreadDb, close ? ", a close call" : "");
  std::printf("level:      %.1f dB RMS, peak %.1f dBFS, crest %.1f dB\n", a.rmsDb, a.peakDb,
              a.crestDb);
  std::printf("staged as:  %s%s, target %.1f dB RMS\n", liui::kindName(static_cast<int>(a.stagedAs)),
              o.settings.mode == vuvir::Mode::Auto ? " (as heard)" : " (forced)", a.targetDb);
  std::printf("gain:       %+.1f dB%s\n", a.gainDb, a.peakHeld ? " (held back by the peak ceiling)" : "");
}

}  // namespace

int runAnalyze(int argc, char** argv) {
  Options o;
  if (int code = parse(argc, argv, o); code >= 0) return code;

  AudioReader f;
  std::string why;
  if (!f.open(o.file, why)) return badInput("analyze: %s", why.c_str());
  const SF_INFO& info = f.info();

  vuvir::Meter m;
  Run run;
  switch (capture(f, o, m, run)) {
    case Fed::Done:
      break;
    case Fed::ReadError:
      return badInput("analyze: cannot read '%s': %s", o.file, f.error().c_str());
    case Fed::OutOfRange:
      return badInput("analyze: '%s' holds samples that are not finite or beyond +/-%g (+60 dBFS); not a recording",
                      o.file, kMaxSample);
  }
  if (const std::string trouble = f.headerTrouble(); !trouble.empty()) {
    std::fprintf(stderr, "levelsinline: analyze: warning: '%s' has a damaged header (%s); reading the %lld frames it holds\n",
                 o.file, trouble.c_str(), static_cast<long long>(info.frames));
  }

  if (o.json) {
    printJson(o, info, m, run);
  } else {
    printText(o, info, m, run);
  }
  return run.completed && run.result.valid ? 0 : 1;
}

}  // namespace tools
