// The process-wide plug-in factory behind GetPluginFactory.
#pragma once

#include "iplug/vst3/vst3.h"

namespace iplug::detail {

// The factory, created on the first call; every call returns it with one more
// reference. When the host releases the last reference it goes, and a later
// call creates a new one.
vst3::IPluginFactory* acquireFactory();

}  // namespace iplug::detail
