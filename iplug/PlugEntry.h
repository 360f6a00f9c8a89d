// What the plug-in supplies to the framework: its class constants (one class
// per module) and the function that builds a new instance. The factory and the
// generated moduleinfo.json both read these constants.
#pragma once

#include "Config.h"
#include "vst3/base.h"

namespace iplug {

class IPlugVST3;

struct PlugClassInfo {
  // Factory information.
  const char* vendor = "";
  const char* url = "";
  const char* email = "";
  vst3::int32 factoryFlags = 16;  // Unicode
  // The one class.
  vst3::Uid classId{};
  vst3::int32 cardinality = 0x7FFFFFFF;
  const char* category = "Audio Module Class";
  const char* name = "";
  vst3::uint32 classFlags = 0;
  const char* subCategories = "";
  const char* classVendor = "";  // empty: the factory's vendor applies
  const char* version = "";
  const char* sdkVersion = "";
};

// Defined by the plug-in.
const PlugClassInfo& GetPlugClassInfo();
// Defined by the plug-in: a new instance, or null. Called by the factory with
// the construction mutex held.
IPlugVST3* MakePlug(const InstanceInfo& info);

}  // namespace iplug
