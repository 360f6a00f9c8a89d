// levelsinline analyze: a recording through the capture meter, block by host
// block, exactly as the plug-in's audio path feeds it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_file.h"
#include "capture_options.h"
#include "capture_run.h"
#include "cli.h"
#include "json/json_writer.h"
#include "options.h"
#include "picture_file.h"
#include "plot/plot_common.h"
#include "run_report.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

// Filled by parse, whose option rows keep references into this object, so it has to stay in place
// until parsing is done. A null plot means no picture was asked for.
struct Options {
  const char* file = nullptr;
  CaptureOptions capture;
  bool json = false;
  const char* plot = nullptr;
  double scale = 1;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  std::vector<Option> options;
  addCaptureOptions(options, o.capture);
  options.push_back({"--json", nullptr, "print one JSON object instead of text", setFlag(o.json)});
  options.push_back({"--plot", "OUT.png",
                     "also draw the capture into OUT.png: the block levels over time,\n"
                     "what was counted, the percentiles, the decision and the gain",
                     keepText(o.plot)});
  options.push_back(pictureScaleOption(o.scale));
  const Syntax syntax{"analyze",
                      "usage: levelsinline analyze FILE [options]\n"
                      "\n"
                      "Feeds a recording (WAV, AIFF, FLAC, or anything else libsndfile reads; mono\n"
                      "or stereo) through the capture meter in host-sized blocks and prints what a\n"
                      "capture would decide. Silence does not count towards the capture length.\n"
                      "The integrated loudness (ITU-R BS.1770, EBU R128) of what the capture heard is\n"
                      "shown beside it; the decision and the gain come from the capture's RMS alone.\n",
                      std::move(options),
                      "\n"
                      "exit status: 0 a valid result, 1 the capture did not complete or gave no\n"
                      "result, or the picture could not be written, 2 bad input.\n",
                      {{"FILE", &o.file}},
                      1};
  return parseArguments(syntax, argc, argv);
}

// runMembers adds its members to the object that is open at that moment, so it has to run between
// beginObject and endObject. The text is gathered in the writer and printed in one go.
void printJson(const Options& o, const SF_INFO& info, const CaptureRun& run) {
  json::Writer w;
  w.beginObject();
  w.member("file", o.file);
  w.member("sampleRate", info.samplerate);
  w.member("channels", info.channels);
  runMembers(w, run);
  w.endObject();
  std::printf("%s\n", w.text().c_str());
}

// Goes only as far as the run got: an incomplete capture ends after its progress line, and a
// completed one without a valid result ends after the loudness. The figures of the analysis are
// therefore read only once both checks have passed.
void printText(const Options& o, const SF_INFO& info, const CaptureRun& run) {
  const vuvir::Analysis& a = run.result;
  std::printf("file:       %s (%d Hz, %s)\n", o.file, info.samplerate,
              info.channels == 1 ? "mono" : "stereo");
  // Blocks last 10 ms, so 250 kept blocks print as 2.50 s.
  const double seconds = run.blocksKept / 100.0, needed = run.blocksNeeded / 100.0;
  if (!run.completed) {
    std::printf("capture:    not complete: %.2f of %.2f s of sound heard", seconds, needed);
    // runCapture gives up only when looping, and a looped run that is still incomplete ends no
    // other way without an error. The hint about --loop in the other branch is thus shown only to
    // someone who did not pass it.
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
  // The loudness is measured from the audio fed to the meter, not by the analysis, so there is a
  // figure to show even when the analysis has none.
  if (!a.valid) {
    std::printf("result:     none: too little sound once the pauses were removed\n");
    std::printf("loudness:   %s\n", loudnessText(run.loudnessLufs).c_str());
    return;
  }
  const bool close = vuvir::isCloseCall(a.density, a.spreadDb);
  std::printf("heard:      %s (density %.2f, spread %.1f dB)%s\n", liui::kindName(static_cast<int>(a.heard)),
              a.density, a.spreadDb, close ? ", a close call" : "");
  std::printf("level:      %.1f dB RMS, peak %.1f dBFS, crest %.1f dB\n", a.rmsDb, a.peakDb,
              a.crestDb);
  std::printf("loudness:   %s (of what the capture heard)\n", loudnessText(run.loudnessLufs).c_str());
  // "(forced)" reflects the option, not a disagreement: --mode percussive on a sound also heard as
  // percussive still prints it.
  std::printf("staged as:  %s%s, target %.1f dB RMS\n", liui::kindName(static_cast<int>(a.stagedAs)),
              o.capture.settings.mode == vuvir::Mode::Auto ? " (as heard)" : " (forced)", a.targetDb);
  std::printf("gain:       %+.1f dB%s\n", a.gainDb, a.peakHeld ? " (held back by the peak ceiling)" : "");
}

}  // namespace

// Results go to stdout, warnings and errors to stderr, so the JSON output can be piped on even
// when the header draws a warning.
int runAnalyze(int argc, char** argv) {
  Options o;
  // parse gives -1 to carry on; zero or more is an exit code to return as it is.
  if (int code = parse(argc, argv, o); code >= 0) return code;

  AudioReader f;
  std::string why;
  if (!f.open(o.file, why)) return badInput("analyze: %s", why.c_str());
  const SF_INFO& info = f.info();

  CapturePicture picture;
  // A reference into the picture, so the run's figures are already in place when the picture is
  // drawn.
  CaptureRun& run = picture.run;
  // Passing a trace also makes runCapture read the first pass to its end instead of stopping when
  // the capture completes. With --plot, an out-of-range sample late in the file is therefore
  // reported even if the capture had completed before it.
  if (const Fed fed = runCapture(f, o.capture, run, o.plot ? &picture.trace : nullptr); fed != Fed::Done)
    return badInput("analyze: %s", fedTrouble(fed, o.file, f).c_str());
  // A damaged header is only a warning: the run has already succeeded by now, and the exit code
  // stays the same.
  if (const std::string trouble = f.headerTrouble(); !trouble.empty()) {
    std::fprintf(stderr, "levelsinline: analyze: warning: '%s' has a damaged header (%s); reading the %lld frames it holds\n",
                 o.file, trouble.c_str(), static_cast<long long>(info.frames));
  }

  if (o.json) {
    printJson(o, info, run);
  } else {
    printText(o, info, run);
  }
  if (o.plot) {
    picture.file = o.file;
    picture.sampleRate = info.samplerate;
    picture.channels = info.channels;
    picture.settings = o.capture.settings;
    Painter painter;
    // The report has been printed by this point, so a picture that cannot be written costs only
    // the exit code, which becomes 1 even for a valid capture.
    if (const std::string failed = writeCapturePicture(painter, picture, o.scale, o.plot); !failed.empty()) {
      std::fprintf(stderr, "levelsinline: analyze: %s\n", failed.c_str());
      return 1;
    }
  }
  // Completing is not enough for 0: a capture that filled up but was mostly pauses can lack a
  // valid result and gives 1.
  return run.completed && run.result.valid ? 0 : 1;
}

}  // namespace tools
