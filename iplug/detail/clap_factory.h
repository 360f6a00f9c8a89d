// The CLAP module's entry functions and its plug-in factory with one plug-in,
// described from the same class record the VST 3 factory reads
// (GetPlugClassInfo): name, vendor, version, and an id and features derived
// from it.
#pragma once

#include "iplug/clap/core.h"

namespace iplug::detail {

// The entry's init and deinit, which a host may call more than once: there
// is nothing to set up (what the factory and instances share is built on
// first use and lives as long as the module).
bool clapInit(const char* pluginPath);
void clapDeinit();
// The plug-in factory for kPluginFactoryId, else null.
const void* clapGetFactory(const char* factoryId);

// The plug-in's descriptor (for tests and tools as well).
const clap::PluginDescriptor& clapDescriptor();

}  // namespace iplug::detail
