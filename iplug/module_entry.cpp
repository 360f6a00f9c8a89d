// The module's exported entry points. Compiled into the plug-in module itself
// (not a static library) so the linker always keeps them; nothing else is
// exported (see exports.map).
#include "iplug/detail/factory.h"

#define IPLUG_EXPORT extern "C" __attribute__((visibility("default")))

IPLUG_EXPORT vst3::IPluginFactory* GetPluginFactory() { return iplug::detail::acquireFactory(); }

// Linux module entry and exit. Nothing is set up here: the factory is built by
// GetPluginFactory, so a host that never calls ModuleEntry works the same.
IPLUG_EXPORT bool ModuleEntry(void*) { return true; }
IPLUG_EXPORT bool ModuleExit() { return true; }
IPLUG_EXPORT bool InitModule() { return true; }
IPLUG_EXPORT bool DeinitModule() { return true; }
