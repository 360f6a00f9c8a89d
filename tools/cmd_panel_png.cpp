// panel-png: draws a panel state described in JSON into a PNG, and can list
// the clickable regions that frame registered.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli.h"
#include "panel_image.h"
#include "state_json.h"
#include "ui/render/png_io.h"

namespace tools {

namespace {

const char* const kUsage =
    "usage: levelsinline panel-png STATE.json OUT.png [--scale S] [--hits]\n"
    "\n"
    "Draws the panel for the state in STATE.json (an object with any fields of\n"
    "the panel state; rows as an array of objects; missing fields keep their\n"
    "defaults, so {} is a freshly opened panel) at scale S (default 1, i.e.\n"
    "720 x 440 pixels; at most 8) and writes OUT.png. No window or X server is\n"
    "needed.\n"
    "  --hits   also print the clickable regions, one per line in registration\n"
    "           order: CTRL INDEX X Y W H (design units)\n";

// Shortest text that reads back as the same float ("80", "123.42857").
std::string shortest(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

int runPanelPng(int argc, char** argv) {
  const char* statePath = nullptr;
  const char* outPath = nullptr;
  double scale = 1;
  bool printHits = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (isHelp(a)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--hits") == 0) {
      printHits = true;
    } else if (std::strcmp(a, "--scale") == 0) {
      if (i + 1 >= argc) return badInput("--scale needs a value");
      if (!parseDouble(argv[++i], scale) || !(scale > 0) || scale > 8)
        return badInput("--scale must be a number above 0 and at most 8, not '%s'", argv[i]);
    } else if (a[0] == '-' && a[1] != '\0') {
      return badInput("panel-png: unknown option '%s'", a);
    } else if (!statePath) {
      statePath = a;
    } else if (!outPath) {
      outPath = a;
    } else {
      return badInput("panel-png: unexpected argument '%s'", a);
    }
  }
  if (!statePath || !outPath) return badInput("usage: levelsinline panel-png STATE.json OUT.png [--scale S] [--hits]");

  std::ifstream in(statePath, std::ios::binary);
  if (!in) return badInput("panel-png: cannot read '%s'", statePath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return badInput("panel-png: cannot read '%s'", statePath);

  liui::PanelState state;
  std::string err;
  if (!liui::readStateJson(text, state, err)) return badInput("panel-png: %s: %s", statePath, err.c_str());

  liui::PanelImage image;
  liui::HitMap hits;
  std::vector<std::uint8_t> rgba;
  if (!image.render(state, static_cast<float>(scale), &hits, rgba)) {
    std::fprintf(stderr, "levelsinline: panel-png: cannot draw: %s\n", image.error().c_str());
    return 1;
  }
  if (!liui::writePng(outPath, image.width(), image.height(), rgba)) {
    return badInput("panel-png: cannot write '%s'", outPath);
  }
  if (printHits) {
    for (const auto& h : hits.hits) {
      std::printf("%s %d %s %s %s %s\n", liui::ctrlName(h.ctrl), h.index, shortest(h.rect.x).c_str(),
                  shortest(h.rect.y).c_str(), shortest(h.rect.w).c_str(), shortest(h.rect.h).c_str());
    }
  }
  return 0;
}

}  // namespace tools
