/*
 * Turns the capture flags into option rows, each pairing a flag and its help text with a callback
 * that stores the parsed value. A callback returns an empty string on success and the error
 * message otherwise. The callbacks keep a reference to the caller's CaptureOptions, so that object
 * must outlive the rows.
 */
#include "capture_options.h"

#include <cstring>
#include <string>

#include "cli.h"
#include "plugin/Params.h"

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

// The default branch serves kPeakCeiling, so a new entry in kSettingOptions needs its own case
// here, or its value would land in peakCeilingDb.
double& settingOf(vuvir::Settings& s, EParams p) {
  switch (p) {
    case kCaptureLength: return s.captureSeconds;
    case kSustainedTarget: return s.sustainedTargetDb;
    case kPercussiveTarget: return s.percussiveTargetDb;
    default: return s.peakCeilingDb;
  }
}

// runCapture narrows the block size to int and sizes its buffers by it, so this limit bounds both.
constexpr long long kMaxBlock = 65536;

}  // namespace

void addCaptureOptions(std::vector<Option>& rows, CaptureOptions& o) {
  for (const auto& opt : kSettingOptions) {
    const auto& d = levelsinline::kParamDefs[opt.param];
    const std::string what = opt.param == kCaptureLength ? std::string("capture length") : std::string(d.name);
    rows.push_back({opt.flag, opt.value, format("%s, %g..%g %s (default %g)", what.c_str(), d.min, d.max, opt.unit, d.def),
                    [&o, &opt, &d](const char* v) {
                      // Both ends of the range are accepted. The value is parsed into a local
                      // first, so a rejected argument leaves the setting as it was.
                      double x = 0;
                      if (!parseDouble(v, x) || x < d.min || x > d.max)
                        return format("%s must be a number from %g to %g, not '%s'", opt.flag, d.min, d.max, v);
                      settingOf(o.settings, opt.param) = x;
                      return std::string();
                    }});
  }
  // The words must match exactly, case included: "Auto" gets the error message.
  rows.push_back({"--mode", "M", "auto, percussive or sustained (default auto)", [&o](const char* v) {
                    if (std::strcmp(v, "auto") == 0) o.settings.mode = vuvir::Mode::Auto;
                    else if (std::strcmp(v, "percussive") == 0) o.settings.mode = vuvir::Mode::Percussive;
                    else if (std::strcmp(v, "sustained") == 0) o.settings.mode = vuvir::Mode::Sustained;
                    else return format("--mode must be auto, percussive or sustained, not '%s'", v);
                    return std::string();
                  }});
  rows.push_back({"--block", "FRAMES", "host block size, 1..65536 frames (default 512)", blockFrames(o.block, kMaxBlock)});
  rows.push_back({"--loop", nullptr, "repeat the file from its start until the capture completes", setFlag(o.loop)});
}

}  // namespace tools
