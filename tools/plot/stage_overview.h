// The overview of a staged batch: each stem's RMS before and after its gain
// against the target of its mode, percussive and sustained apart, so that a
// mix's gain structure is seen at a glance. 1200 design units wide; as tall
// as its rows need.
#pragma once

#include <string>
#include <vector>

#include "nanovg.h"
#include "ui/type/type_styles.h"
#include "vuvir/analysis.h"

namespace tools {

struct OverviewStem {
  std::string name;
  vuvir::Mode stagedAs = vuvir::Mode::Sustained;
  double rmsDb = 0;
  double gainDb = 0;
  bool peakHeld = false;
  bool closeCall = false;
};

struct StageOverview {
  std::string title;
  vuvir::Settings settings;
  std::vector<OverviewStem> stems;  // the staged files, in the batch's order
  int notStaged = 0;                // files with no gain
};

inline constexpr float kOverviewWidth = 1200;
float overviewHeight(const StageOverview& o);

// Where a stem's dots go: x of a level, y of the middle of stem i's row.
struct OverviewFrame {
  float x0, x1;
  double loDb, hiDb;
  float xAt(double db) const { return x0 + static_cast<float>((db - loDb) / (hiDb - loDb)) * (x1 - x0); }
};
OverviewFrame overviewFrame(const StageOverview& o);
float overviewRowY(const StageOverview& o, std::size_t stem);

void drawStageOverview(NVGcontext* vg, const duzo::PanelFonts& fonts, const StageOverview& o);

}  // namespace tools
