// The subcommands of the levelsinline tool. Each returns the process exit
// code: 0 success, 1 the job did not produce a result, 2 bad input.
#pragma once

namespace tools {

struct Command {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

}  // namespace tools
