/*
 * Reads a component state up to a size limit and saves one, turning each way of failing into a
 * message and an exit status.
 */
#include "state_file.h"

#include <cstdio>

#include "cli.h"
#include "file_io.h"

namespace tools {

bool readStateFile(const char* path, std::vector<unsigned char>& out, std::string& why) {
  return readBounded(path, kMaxStateBytes, out, why);
}

int saveStateFile(vst3host::Instance& inst, const char* path, const char* cmd) {
  std::vector<unsigned char> saved;
  // Asked for before the path is touched, so a plug-in that gives no state leaves an existing file
  // as it was.
  if (!inst.getState(saved)) {
    std::fprintf(stderr, "levelsinline: %s: the plug-in returned no state\n", cmd);
    return 1;
  }
  std::string why;
  switch (writeWhole(path, saved.data(), saved.size(), why)) {
    case WriteStatus::Ok:
      return 0;
    case WriteStatus::CannotOpen:
      return badInput("%s: cannot write state file '%s': %s", cmd, path, why.c_str());
    case WriteStatus::Failed:
      break;
  }
  std::fprintf(stderr, "levelsinline: %s: writing state file '%s' failed: %s\n", cmd, path, why.c_str());
  return 1;
}

}  // namespace tools
