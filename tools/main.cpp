// levelsinline: the project's command-line tool. One executable, one
// subcommand per job; `levelsinline SUBCOMMAND --help` describes each.
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "commands.h"
#include "plugin/SegmentName.h"

namespace tools {
// Each subcommand lives in a file of its own (cmd_<name>.cpp).
// Declare its entry here and add it to kCommands below.
int runAnalyze(int argc, char** argv);
int runDemo(int argc, char** argv);
int runInstances(int argc, char** argv);
int runGroup(int argc, char** argv);  // every group action; argv[0] names it
int runPanelPng(int argc, char** argv);
int runPluginInfo(int argc, char** argv);
int runRender(int argc, char** argv);
int runStage(int argc, char** argv);
int runSend(int argc, char** argv);
int runPlay(int argc, char** argv);
int runGui(int argc, char** argv);
}  // namespace tools

namespace {

const tools::Command kCommands[] = {
    {"help", "list the subcommands", nullptr},
    {"analyze", "measure a recording as a capture would and show the decision", tools::runAnalyze},
    {"stage", "stage many files at once: one table, pictures and staged copies on request", tools::runStage},
    {"demo", "write two demo recordings (drum hits, a held tone)", tools::runDemo},
    {"instances", "list the live instances on this machine", tools::runInstances},
    {"capture-all", "start a capture on every unlocked instance", tools::runGroup},
    {"cancel-all", "stop every running capture", tools::runGroup},
    {"revert-all", "put the latest Capture all's tracks back on their gain before it", tools::runGroup},
    {"redo-all", "give the latest Capture all's tracks its gain again", tools::runGroup},
    {"lock-all", "lock every instance", tools::runGroup},
    {"unlock-all", "unlock every instance", tools::runGroup},
    {"send", "send one command to one instance (capture, mode, lock, rename, ...)", tools::runSend},
    {"play", "put an instance on the machine: play a file through a bundle in real time", tools::runPlay},
    {"panel-png", "draw a panel state (JSON) into a PNG, offscreen", tools::runPanelPng},
    {"plugin-info", "what a host sees in a VST 3 bundle: factory, class, buses, parameters", tools::runPluginInfo},
    {"render", "process an audio file through a VST 3 bundle", tools::runRender},
    {"gui", "a VST 3 bundle's editor in a window, playing a file through it", tools::runGui},
};

void usage(std::FILE* to) {
  std::fprintf(to, "usage: levelsinline SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
  for (const auto& c : kCommands) std::fprintf(to, "  %-14s %s\n", c.name, c.summary);
  std::fprintf(to, "\n'levelsinline SUBCOMMAND --help' describes one.\n");
}

// A subcommand that reaches the registry, given no --segment (nor --help),
// would take an invalid LEVELSINLINE_SEGMENT for the machine's segment: it
// refuses the value as --segment refuses it.
bool badSegmentFor(const tools::Command& c, int argc, char** argv) {
  const bool registry = c.run == tools::runInstances || c.run == tools::runGroup || c.run == tools::runSend ||
                        c.run == tools::runPlay || c.run == tools::runGui;
  if (!registry || !levelsinline::badSegmentOverride()) return false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--segment") == 0 || tools::isHelp(argv[i])) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || tools::isHelp(argv[1]) || std::strcmp(argv[1], "help") == 0) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : kCommands) {
    if (!c.run || std::strcmp(c.name, argv[1]) != 0) continue;
    if (badSegmentFor(c, argc, argv)) {
      return tools::badInput("%s: %s='%s' is not a segment name (1 to 64 letters, digits, '_' or '-'); "
                             "correct or unset it, or give --segment NAME",
                             c.name, levelsinline::kSegmentEnv, levelsinline::badSegmentOverride());
    }
    return c.run(argc - 1, argv + 1);
  }
  return tools::badInput("unknown subcommand '%s' (try 'levelsinline --help')", argv[1]);
}
