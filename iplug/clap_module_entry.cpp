// The CLAP module's one exported symbol. Compiled into the module itself (not
// a static library) so the linker always keeps it; nothing else is exported
// (see clap_exports.map).
#include "iplug/detail/clap_factory.h"

extern "C" __attribute__((visibility("default"))) const clap::PluginEntry clap_entry = {
    clap::kVersion,
    &iplug::detail::clapInit,
    &iplug::detail::clapDeinit,
    &iplug::detail::clapGetFactory,
};
