// levelsinline instances: the live instances on this machine, as every
// editor's instance list shows them. Only reads the registry: it never
// creates the segment or takes a slot.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli.h"
#include "registry_rows.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

void help() {
  std::printf(
      "usage: levelsinline instances [--json] [--segment NAME]\n\n"
      "Lists the live LevelsInLine instances on this machine as an editor's\n"
      "instance list shows them: slot, name, mode, status, heard kind, gain\n"
      "(staged gain plus trim) and lock. Instances that have not beaten for\n"
      "more than 10 s are left out.\n\n"
      "  --json          one JSON array with an object per instance: slot, name,\n"
      "                  mode (0 Auto, 1 Percussive, 2 Sustained), status, capture,\n"
      "                  progress, hasResult, heard, stagedAs, closeCall, gainDb,\n"
      "                  trimDb, peakHeld, inGroup, groupApplied, locked\n"
      "%s\n"
      "Exit status: 0 instances listed, 1 no live instance or the registry cannot\n"
      "be used, 2 bad option.\n",
      kSegmentOptionHelp);
}

std::string jsonFloat(float v) {
  if (!(v == v) || v - v != 0) return "null";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back as v
  return std::string(buf, r.ptr);
}

// Names come from other processes: keep terminal control bytes out.
std::string printable(const char* name) {
  std::string s(name);
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return s;
}

const char* jsonBool(bool b) { return b ? "true" : "false"; }

}  // namespace

int runInstances(int argc, char** argv) {
  bool json = false;
  const char* segment = vuvir::shm::kSegmentName;
  for (int i = 1; i < argc; ++i) {
    if (isHelp(argv[i])) {
      help();
      return 0;
    } else if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--segment") == 0) {
      if (i + 1 >= argc || !segmentNameOk(argv[i + 1])) {
        return badInput("--segment needs a name without '/'");
      }
      segment = argv[++i];
    } else {
      return badInput("instances: unknown option '%s' (try --help)", argv[i]);
    }
  }

  vuvir::shm::SegmentView view(segment);
  const vuvir::shm::ViewStatus status = view.attach(false);
  if (status != vuvir::shm::ViewStatus::Ok) return registryUnusable(status, view, segment);

  ListedRow rows[vuvir::shm::kSlotCount];
  const int n = listRows(*view.seg, static_cast<long long>(std::time(nullptr)), rows);
  if (n == 0) {
    std::fprintf(stderr, "levelsinline: no live instances in the registry '%s'\n", segment);
    return 1;
  }

  if (json) {
    std::printf("[");
    for (int i = 0; i < n; ++i) {
      const vuvir::shm::ShownRow& r = rows[i].row;
      std::printf(
          "%s\n  {\"slot\": %d, \"name\": %s, \"mode\": %d, \"status\": %s, \"capture\": %d, "
          "\"progress\": %s, \"hasResult\": %s, \"heard\": %d, \"stagedAs\": %d, "
          "\"closeCall\": %s, \"gainDb\": %s, \"trimDb\": %s, \"peakHeld\": %s, "
          "\"inGroup\": %s, \"groupApplied\": %s, \"locked\": %s}",
          i ? "," : "", rows[i].slot, jsonString(r.name).c_str(), r.mode,
          jsonString(statusText(r)).c_str(), r.capture, jsonFloat(r.progress).c_str(),
          jsonBool(r.hasResult), r.heard, r.stagedAs, jsonBool(r.closeCall),
          jsonFloat(r.gainDb).c_str(), jsonFloat(r.trimDb).c_str(), jsonBool(r.peakHeld),
          jsonBool(r.inGroup), jsonBool(r.groupApplied), jsonBool(r.locked));
    }
    std::printf("\n]\n");
    return 0;
  }

  std::printf("%d %s on this machine\n\n", n, n == 1 ? "instance" : "instances");
  std::printf("%4s  %-20s  %-10s  %-18s  %-12s  %9s  %s\n", "slot", "name", "mode", "status",
              "heard", "gain", "lock");
  for (int i = 0; i < n; ++i) {
    const vuvir::shm::ShownRow& r = rows[i].row;
    std::printf("%4d  %-20s  %-10s  %-18s  %-12s  %9s  %s\n", rows[i].slot, printable(r.name).c_str(),
                liui::kModeNames[r.mode], statusText(r).c_str(), heardText(r).c_str(),
                gainText(r).c_str(), r.locked ? "locked" : "-");
  }
  return 0;
}

}  // namespace tools
