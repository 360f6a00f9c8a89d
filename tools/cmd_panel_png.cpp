// panel-png: draws a panel state described in JSON into a PNG, and can list
// the clickable regions that frame registered.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "cli.h"
#include "file_io.h"
#include "options.h"
#include "panel_image.h"
#include "state_json.h"
#include "ui/render/png_io.h"

namespace tools {

namespace {

// Shortest text that reads back as the same float ("80", "123.42857").
std::string shortest(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A panel state is a few kilobytes of JSON; anything near this is not one
// (and /dev/zero never ends).
constexpr std::size_t kMaxStateBytes = std::size_t{1} << 20;
// Texts as the panel gets them: names of other instances and the rename
// field hold at most 39 bytes (the registry's and the field's limit); this
// instance's name may be a host's track name (128 UTF-16 units, at most 384
// bytes), and so may any other text.
constexpr std::size_t kMaxNameBytes = 39;
constexpr std::size_t kMaxTextBytes = 384;
constexpr std::size_t kMaxRows = 64;  // the registry's slots

// Empty when the state is one a panel can be given, else the reason.
std::string checkLimits(const liui::PanelState& s) {
  auto tooLong = [](const std::string& field, const std::string& text, std::size_t limit) {
    return "'" + field + "' is " + std::to_string(text.size()) + " bytes long; it holds at most " +
           std::to_string(limit);
  };
  if (s.rows.size() > kMaxRows)
    return "'rows' holds " + std::to_string(s.rows.size()) + " rows; a panel lists at most " +
           std::to_string(kMaxRows);
  if (s.self.name.size() > kMaxTextBytes) return tooLong("name", s.self.name, kMaxTextBytes);
  if (s.editText.size() > kMaxNameBytes) return tooLong("editText", s.editText, kMaxNameBytes);
  if (s.product.size() > kMaxTextBytes) return tooLong("product", s.product, kMaxTextBytes);
  if (s.info.size() > kMaxTextBytes) return tooLong("info", s.info, kMaxTextBytes);
  for (std::size_t i = 0; i < std::size(s.knobText); ++i) {
    if (s.knobText[i].size() > kMaxTextBytes)
      return tooLong("knobText[" + std::to_string(i) + "]", s.knobText[i], kMaxTextBytes);
  }
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const std::size_t limit = s.rows[i].isThis ? kMaxTextBytes : kMaxNameBytes;
    if (s.rows[i].name.size() > limit)
      return tooLong("rows[" + std::to_string(i) + "].name", s.rows[i].name, limit);
  }
  return {};
}

}  // namespace

int runPanelPng(int argc, char** argv) {
  const char* statePath = nullptr;
  const char* outPath = nullptr;
  double scale = 1;
  bool printHits = false;
  const Syntax syntax{
      "panel-png",
      "usage: levelsinline panel-png STATE.json OUT.png [--scale S] [--hits]\n"
      "\n"
      "Draws the panel for the state in STATE.json (an object with any fields of\n"
      "the panel state; rows as an array of objects; missing fields keep their\n"
      "defaults, so {} is a freshly opened panel) at scale S (default 1, i.e.\n"
      "720 x 440 pixels; at most 8) and writes OUT.png. No window or X server is\n"
      "needed. STATE.json holds at most 1 MiB, 64 rows, names of other instances\n"
      "and the rename text of 39 bytes, and other texts of 384 bytes.\n",
      {scaleOption(scale, "pixels per design unit, above 0 and at most 8 (default 1)"),
       {"--hits", nullptr,
        "also print the clickable regions, one per line in registration\n"
        "order: CTRL INDEX X Y W H (design units)",
        setFlag(printHits)}},
      "",
      {{"STATE.json", &statePath}, {"OUT.png", &outPath}},
      2};
  if (const int r = parseArguments(syntax, argc, argv); r >= 0) return r;

  std::string text, why;
  if (!readBounded(statePath, kMaxStateBytes, text, why))
    return badInput("panel-png: cannot read '%s': %s", statePath, why.c_str());

  liui::PanelState state;
  std::string err;
  if (!liui::readStateJson(text, state, err)) return badInput("panel-png: %s: %s", statePath, err.c_str());
  if (const std::string bad = checkLimits(state); !bad.empty())
    return badInput("panel-png: %s: %s", statePath, bad.c_str());

  liui::PanelImage image;
  liui::HitMap hits;
  std::vector<std::uint8_t> rgba;
  if (!image.render(state, static_cast<float>(scale), &hits, rgba)) {
    std::fprintf(stderr, "levelsinline: panel-png: cannot draw: %s\n", image.error().c_str());
    return 1;
  }
  std::vector<std::uint8_t> png;
  if (!liui::encodePng(image.width(), image.height(), rgba, png)) {
    std::fprintf(stderr, "levelsinline: panel-png: cannot encode the image\n");
    return 1;
  }
  switch (writeWhole(outPath, png.data(), png.size(), why)) {
    case WriteStatus::Ok:
      break;
    case WriteStatus::CannotOpen:
      return badInput("panel-png: cannot write '%s': %s", outPath, why.c_str());
    case WriteStatus::Failed:
      std::fprintf(stderr, "levelsinline: panel-png: writing '%s' failed: %s\n", outPath, why.c_str());
      return 1;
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
