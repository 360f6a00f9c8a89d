// levelsinline instances: the live instances on this machine, as every
// editor's instance list shows them. Only reads the registry: it never
// creates the segment or takes a slot.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "cli.h"
#include "json/json_writer.h"
#include "options.h"
#include "plugin/SegmentName.h"
#include "registry_rows.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

// The widest the name column gets: a table of short names stays within 80
// columns, and the longest name (39 bytes) still shows most of itself.
constexpr int kWidestName = 24;

}  // namespace

int runInstances(int argc, char** argv) {
  bool json = false;
  // The segment instances made now would join (LEVELSINLINE_SEGMENT or the real one).
  const std::string joined = levelsinline::registrySegmentName();
  const char* segment = joined.c_str();
  const Syntax syntax{"instances",
                      "usage: levelsinline instances [--json] [--segment NAME]\n\n"
                      "Lists the live LevelsInLine instances on this machine as an editor's\n"
                      "instance list shows them: slot, name, mode, status, heard kind, gain\n"
                      "(staged gain plus trim) and lock. Instances that have not beaten for\n"
                      "more than 10 s are left out.\n",
                      {{"--json", nullptr,
                        "one JSON array with an object per instance: slot, name,\n"
                        "mode (0 Auto, 1 Percussive, 2 Sustained), status, capture,\n"
                        "progress, hasResult, heard, stagedAs, closeCall, gainDb,\n"
                        "trimDb, rmsDb, peakDb, targetDb, peakHeld, inGroup,\n"
                        "groupApplied, locked",
                        setFlag(json)},
                       segmentOption(segment, kSegmentOptionHelp)},
                      "\n"
                      "Exit status: 0 instances listed, 1 no live instance or the registry cannot\n"
                      "be used, 2 bad option.\n",
                      {}};
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;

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
    // Names are foreign bytes: the writer keeps the text valid JSON whatever
    // they hold (a cut character becomes U+FFFD).
    json::Writer w;
    w.beginArray(json::Writer::Wrap::Lines);
    for (int i = 0; i < n; ++i) {
      const vuvir::shm::ShownRow& r = rows[i].row;
      w.beginObject();
      w.member("slot", rows[i].slot);
      w.member("name", r.name);
      w.member("mode", r.mode);
      w.member("status", statusText(r));
      w.member("capture", r.capture);
      w.member("progress", r.progress);
      w.member("hasResult", r.hasResult);
      w.member("heard", r.heard);
      w.member("stagedAs", r.stagedAs);
      w.member("closeCall", r.closeCall);
      w.member("gainDb", r.gainDb);
      w.member("trimDb", r.trimDb);
      w.member("rmsDb", r.rmsDb);
      w.member("peakDb", r.peakDb);
      w.member("targetDb", r.targetDb);
      w.member("peakHeld", r.peakHeld);
      w.member("inGroup", r.inGroup);
      w.member("groupApplied", r.groupApplied);
      w.member("locked", r.locked);
      w.endObject();
    }
    w.endArray();
    std::printf("%s\n", w.text().c_str());
    return 0;
  }

  // Only the machine's own segment is "this machine": another one is named.
  const char* noun = n == 1 ? "instance" : "instances";
  if (std::strcmp(segment, vuvir::shm::kSegmentName) == 0)
    std::printf("%d %s on this machine\n\n", n, noun);
  else
    std::printf("%d %s in the registry '%s'\n\n", n, noun, segment);
  // The name column is as wide as the widest name, up to kWidestName
  // characters; longer names end in an ellipsis.
  int width = characters("name");
  for (int i = 0; i < n; ++i) width = std::max(width, characters(printable(rows[i].row.name)));
  width = std::min(width, kWidestName);
  std::printf("%4s  %s  %-10s  %-18s  %-12s  %9s  %s\n", "slot", fitColumn("name", width).c_str(), "mode", "status",
              "heard", "gain", "lock");
  for (int i = 0; i < n; ++i) {
    const vuvir::shm::ShownRow& r = rows[i].row;
    std::printf("%4d  %s  %-10s  %-18s  %-12s  %9s  %s\n", rows[i].slot, fitColumn(printable(r.name), width).c_str(),
                liui::kModeNames[r.mode], statusText(r).c_str(), heardText(r).c_str(),
                gainText(r).c_str(), r.locked ? "locked" : "-");
  }
  return 0;
}

}  // namespace tools
