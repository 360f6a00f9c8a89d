// The plug-in's configuration record and what the factory hands to a new
// instance.
#pragma once

#include <cstdint>

namespace vst3 {
class FUnknown;
}

namespace iplug {

enum EParamSource { kReset, kHost, kPresetRecall, kUI, kDelegate, kRecompile, kUnknown };
enum ERoute { kInput = 0, kOutput = 1 };

// The framework's own host bypass parameter.
inline constexpr std::uint32_t kBypassParamId = 65536;

struct Config {
  int nParams = 0;
  int nPresets = 1;
  const char* channelIOStr = "1-1 2-2";
  const char* pluginName = "";
  const char* productName = "";
  const char* mfrName = "";
  int vendorVersion = 0x10000;
  int uniqueID = 0;
  int mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = true;
  int plugType = 0;
  bool plugHasUI = false;
  int plugWidth = 0;
  int plugHeight = 0;
  int minWidth = 0;
  int maxWidth = 0;
  int minHeight = 0;
  int maxHeight = 0;
  bool plugHostResize = false;
  const char* bundleID = "";
  const char* appGroupID = "";
};

// Given to MakePlug by the factory.
struct InstanceInfo {
  // The context the host gave the factory (setHostContext), or null. The
  // instance takes over one reference to it (the factory adds that reference
  // before constructing, with no lock held).
  vst3::FUnknown* hostContext = nullptr;
};

}  // namespace iplug
