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
// Manufacturer and plug-in codes: the last eight bytes of the class ID.
inline constexpr vst3::uint32 kMfrId = vst3::fourCC('O', 'r', 'v', 'o');
inline constexpr vst3::uint32 kUniqueId = vst3::fourCC('L', 'n', 'u', 'p');
inline constexpr vst3::Uid kClassId = vst3::makeUid(0xF2AEE70D, 0x00DE4F4E, kMfrId, kUniqueId);

iplug::Config makeConfig();

}  // namespace levelsinline
