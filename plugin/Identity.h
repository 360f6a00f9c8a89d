// What a host sees of LevelsInLine before it creates an instance: the
// factory's class constants, the framework configuration and the parameter
// table.
#pragma once

#include "iplug/Config.h"
#include "iplug/PlugEntry.h"

namespace levelsinline {

inline constexpr const char* kPluginName = "LevelsInLine";
inline constexpr const char* kVendor = "OrvoAudio";
inline constexpr const char* kVersionText = "1.0.0";
inline constexpr int kVendorVersion = 0x10000;
inline constexpr int kUniqueId = static_cast<int>(vst3::fourCC('L', 'n', 'u', 'p'));
inline constexpr int kMfrId = static_cast<int>(vst3::fourCC('O', 'r', 'v', 'o'));
inline constexpr vst3::Uid kClassId =
    vst3::makeUid(0xF2AEE70D, 0x00DE4F4E, vst3::fourCC('O', 'r', 'v', 'o'), vst3::fourCC('L', 'n', 'u', 'p'));

struct ParamDef {
  const char* name;
  const char* label;
  double min, max, def, step;
};

// In index order (EParams).
inline constexpr ParamDef kParamDefs[] = {
    {"Trim", "dB", -24, 24, 0, 0.1},
    {"Sustained target", "dB", -30, -6, -18, 0.5},
    {"Percussive target", "dB", -40, -10, -25, 0.5},
    {"Peak ceiling", "dB", -12, 0, -1, 0.5},
    {"Capture length", "s", 1, 10, 4, 0.5},
};

iplug::Config makeConfig();

}  // namespace levelsinline
