// A bundle's component state in a file, for the subcommands that host an
// instance (render, play): bounded reading, and saving with every failure
// reported.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vst3host/instance.h"

namespace tools {

// A saved component state is a few hundred bytes; anything near this is
// not one (and /dev/zero never ends).
inline constexpr std::size_t kMaxStateBytes = std::size_t{1} << 20;

// Reads a state file of at most kMaxStateBytes; false with the reason.
bool readStateFile(const char* path, std::vector<unsigned char>& out, std::string& why);

// Saves the instance's component state into `path`. Returns the exit status:
// 0 saved, 1 the plug-in gave no state or the file could not be written
// completely, 2 the file cannot be created; says why on stderr, prefixed
// with `cmd`.
int saveStateFile(vst3host::Instance& inst, const char* path, const char* cmd);

}  // namespace tools
