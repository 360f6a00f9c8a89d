// The process-wide VST 3 plug-in factory behind GetPluginFactory, and how
// every format builds an instance.
#pragma once

#include "iplug/Config.h"
#include "iplug/vst3/vst3.h"

namespace iplug {
class IPlugVST3;
}

namespace iplug::detail {

// A new instance from the plug-in's MakePlug, or null. Instances of every
// format are built one at a time, process-wide.
IPlugVST3* constructInstance(const InstanceInfo& info);

// The factory, created on the first call; every call returns it with one more
// reference. When the host releases the last reference it goes, and a later
// call creates a new one.
vst3::IPluginFactory* acquireFactory();

}  // namespace iplug::detail
