// What a host sees of LevelsInLine before it creates an instance: the
// factory's class constants and the framework configuration (the parameters
// are in Params.h).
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

iplug::Config makeConfig();

}  // namespace levelsinline
