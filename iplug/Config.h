// The plug-in's configuration record and what the factory hands to a new
// instance.
#pragma once

#include <cstdint>

namespace vst3 {
class FUnknown;
}

namespace iplug {

enum ERoute { kInput = 0, kOutput = 1 };

// The framework's own host bypass parameter.
inline constexpr std::uint32_t kBypassParamId = 65536;

// What the framework needs to know of a plug-in beyond its class record
// (PlugEntry.h: names, IDs, version): parameters, latency and the editor.
struct Config {
  int nParams = 0;
  int latency = 0;             // samples
  bool plugHasUI = false;      // the host may open an editor
  int plugWidth = 0;           // editor size the view opens with, points
  int plugHeight = 0;
  bool plugHostResize = false;  // the host may resize the editor
};

// Given to MakePlug by the factory.
struct InstanceInfo {
  // The context the host gave the factory (setHostContext), or null. The
  // instance takes over one reference to it (the factory adds that reference
  // before constructing, with no lock held).
  vst3::FUnknown* hostContext = nullptr;
};

}  // namespace iplug
