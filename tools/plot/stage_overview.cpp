/*
 * Lays out and draws one picture of a batch of stems, each as a row showing its RMS level before
 * and after its gain, grouped by the mode it was staged as. The row height follows from the number
 * of stems, and the picture height, section tops and row centres all derive from it, so a change
 * to the layout constants moves them together. Drawing goes from the header through the dB grid
 * and the two sections to the key, later marks covering earlier ones.
 */
#include "stage_overview.h"

#include <algorithm>
#include <cmath>

#include "plot_common.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

using liui::col;
namespace colour = liui::colour;

constexpr float kHeaderH = 60, kAxisH = 44, kSectionH = 34, kSectionGap = 14, kFooterH = 56;
constexpr float kRowH = 22, kMinRowH = 3;
// Rows shrink to keep a batch of thousands within what one picture holds.
constexpr float kMaxHeight = 4000;
// Names start at 40 and gains end at 1184; overviewFrame puts the plot between them, from 320 to
// 1074.
constexpr float kNameX = 40, kNameW = 250, kGainX = 1184;

// The order here is the order down the page. sectionTop and the drawing loop both follow it, and a
// stem of a mode not listed would add to the height but get no row.
constexpr vuvir::Mode kSections[] = {vuvir::Mode::Percussive, vuvir::Mode::Sustained};

std::size_t countOf(const StageOverview& o, vuvir::Mode m) {
  return static_cast<std::size_t>(
      std::count_if(o.stems.begin(), o.stems.end(), [m](const OverviewStem& s) { return s.stagedAs == m; }));
}

float rowHeight(const StageOverview& o) {
  // The parts that don't depend on the stems come to 256 units, which leaves 3744 for rows. Up to
  // 170 stems get the full 22 units, 300 get 12.48, and from 1248 on the minimum of 3 holds and
  // the picture grows past kMaxHeight. Counting at least one row avoids dividing by zero for an
  // empty batch.
  const float fixed = kHeaderH + kAxisH + 2 * (kSectionH + kSectionGap) + kFooterH;
  const float rows = static_cast<float>(std::max<std::size_t>(1, o.stems.size()));
  return std::clamp((kMaxHeight - fixed) / rows, kMinRowH, kRowH);
}

double targetOf(const StageOverview& o, vuvir::Mode m) {
  return m == vuvir::Mode::Percussive ? o.settings.percussiveTargetDb : o.settings.sustainedTargetDb;
}

// Top of section m's rows.
float sectionTop(const StageOverview& o, vuvir::Mode m) {
  // Skips the title strip, rows and gap of each section before m; an empty section still takes its
  // strip and gap. With three percussive stems at 22 units the percussive rows start at 138 and
  // the sustained ones at 252.
  float y = kHeaderH + kAxisH;
  for (vuvir::Mode s : kSections) {
    if (s == m) return y + kSectionH;
    y += kSectionH + static_cast<float>(countOf(o, s)) * rowHeight(o) + kSectionGap;
  }
  return y;
}

void strokeCircle(NVGcontext* vg, float x, float y, float r, NVGcolor c, float width) {
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, r);
  nvgStrokeColor(vg, c);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void drawArrow(NVGcontext* vg, float xa, float xb, float y, NVGcolor c) {
  liui::strokeLine(vg, xa, y, xb, y, c, 1.5f);
  // A short move has no room for a head, so the line alone is drawn.
  if (std::fabs(xb - xa) < 8) return;
  // dir points back from the end towards the start. The tip stops 5 units short of xb, at the rim
  // of the largest circle drawn there: from 100 to 200 the head spans 189 to 195.
  const float dir = xb > xa ? -1.f : 1.f;
  nvgBeginPath(vg);
  nvgMoveTo(vg, xb + dir * 5, y);
  nvgLineTo(vg, xb + dir * 11, y - 4);
  nvgLineTo(vg, xb + dir * 11, y + 4);
  nvgClosePath(vg);
  nvgFillColor(vg, c);
  nvgFill(vg);
}

void drawStem(NVGcontext* vg, const duzo::PanelFonts& f, const OverviewFrame& fr, const OverviewStem& s, float y,
              float rowH) {
  const NVGcolor mode = modeColour(s.stagedAs);
  const float before = fr.xAt(s.rmsDb), after = fr.xAt(s.rmsDb + s.gainDb);
  // Keeps neighbouring circles apart when rows shrink; at the minimum row height of 3 the radius
  // is still 1.
  const float r = std::min(5.f, rowH / 2 - 0.5f);
  liui::strokeLine(vg, fr.x0, y, fr.x1, y, col(colour::rule), 1);
  // The arrow is drawn before the filled disc so that the disc covers its end.
  drawArrow(vg, before, after, y, nvgTransRGBAf(mode, 0.7f));
  strokeCircle(vg, before, y, r, col(colour::muted), 1.5f);
  nvgBeginPath(vg);
  nvgCircle(vg, after, y, r);
  nvgFillColor(vg, mode);
  nvgFill(vg);
  // nvgFill keeps the current path, so this stroke rings the same disc.
  if (s.peakHeld) {
    nvgStrokeColor(vg, col(colour::red));
    nvgStrokeWidth(vg, 2);
    nvgStroke(vg);
  }
  // Text would overlap in rows this low, so from 341 stems on only the marks are drawn, without
  // name, gain or close-call dot.
  if (rowH < 11) return;
  if (s.closeCall) liui::fillRound(vg, kNameX - 12, y - 3, 6, 6, 3, col(colour::amber));
  duzo::specTextFit(vg, f, plotType::label, kNameX, y, col(colour::ink), s.name.c_str(), duzo::kAlignLeft, kNameW,
                    8);
  char gain[24];
  liui::formatSignedGain(gain, sizeof gain, static_cast<float>(s.gainDb));
  duzo::specText(vg, f, plotType::value, kGainX, y, s.peakHeld ? col(colour::red) : col(colour::ink),
                 (std::string(gain) + (s.peakHeld ? " held" : "")).c_str(), duzo::kAlignRight, true);
}

}  // namespace

float overviewHeight(const StageOverview& o) {
  // Must add up the same parts as sectionTop, since the drawing finds the bottom of the rows by
  // taking kFooterH off this height.
  return kHeaderH + kAxisH + 2 * (kSectionH + kSectionGap) + static_cast<float>(o.stems.size()) * rowHeight(o) +
         kFooterH;
}

OverviewFrame overviewFrame(const StageOverview& o) {
  double lo = std::min(o.settings.percussiveTargetDb, o.settings.sustainedTargetDb);
  double hi = std::max(o.settings.percussiveTargetDb, o.settings.sustainedTargetDb);
  for (const OverviewStem& s : o.stems) {
    lo = std::min({lo, s.rmsDb, s.rmsDb + s.gainDb});
    hi = std::max({hi, s.rmsDb, s.rmsDb + s.gainDb});
  }
  // Leaves at least 2 dB of margin and widens to multiples of 6, the grid step. Levels from -31 to
  // -18 give -36 to -12; that is under 30 dB, so lo drops to -42, still on the grid.
  lo = std::floor((lo - 2) / 6) * 6;
  hi = std::ceil((hi + 2) / 6) * 6;
  if (hi - lo < 30) lo = hi - 30;
  return {kNameX + kNameW + 30, kGainX - 110, lo, hi};
}

float overviewRowY(const StageOverview& o, std::size_t stem) {
  const vuvir::Mode m = o.stems[stem].stagedAs;
  std::size_t before = 0;
  // Counts the earlier stems of the same mode, as k does in drawStageOverview; the two must agree
  // for this to name the row really drawn. stem must be a valid index.
  for (std::size_t i = 0; i < stem; ++i) before += o.stems[i].stagedAs == m;
  return sectionTop(o, m) + (static_cast<float>(before) + 0.5f) * rowHeight(o);
}

void drawStageOverview(NVGcontext* vg, const duzo::PanelFonts& f, const StageOverview& o) {
  const std::size_t perc = countOf(o, vuvir::Mode::Percussive), sus = countOf(o, vuvir::Mode::Sustained);
  // The inner format's temporary string lives until the end of the whole call, so its c_str()
  // stays valid.
  drawPictureHeader(vg, f, kOverviewWidth, o.title,
                    format("%zu staged: %zu percussive, %zu sustained%s  \xC2\xB7  ceiling %.1f dBFS", o.stems.size(),
                               perc, sus, o.notStaged ? format(", %d with no gain", o.notStaged).c_str() : "",
                               o.settings.peakCeilingDb));
  const OverviewFrame fr = overviewFrame(o);
  const float rowH = rowHeight(o);
  const float bottom = overviewHeight(o) - kFooterH;
  const NVGcolor text = col(colour::caption);
  for (double db = fr.loDb; db <= fr.hiDb + 1e-9; db += 6) {
    const float x = fr.xAt(db);
    liui::strokeLine(vg, x, kHeaderH + kAxisH - 6, x, bottom, col(colour::rule), 1);
    duzo::specText(vg, f, plotType::axis, x, kHeaderH + kAxisH - 16, text, format("%.0f", db + 0.0).c_str(),
                   duzo::kAlignCenter, true);
  }
  duzo::specText(vg, f, plotType::axis, fr.x0 - 24, kHeaderH + kAxisH - 16, text, "dB RMS", duzo::kAlignRight, true);
  duzo::specText(vg, f, plotType::axis, kGainX, kHeaderH + kAxisH - 16, text, "gain", duzo::kAlignRight, true);

  for (vuvir::Mode m : kSections) {
    const float top = sectionTop(o, m);
    const std::size_t count = countOf(o, m);
    const double target = targetOf(o, m);
    const NVGcolor mc = modeColour(m);
    duzo::specText(vg, f, duzo::Type::chipName, 16, top - kSectionH / 2, mc,
                   m == vuvir::Mode::Percussive ? "Percussive" : "Sustained", duzo::kAlignLeft, true);
    duzo::specText(vg, f, plotType::note, 120, top - kSectionH / 2, col(colour::muted),
                   format("%zu stem%s, target %.1f dB RMS", count, count == 1 ? "" : "s", target).c_str(),
                   duzo::kAlignLeft, true);
    const float tx = fr.xAt(target), rowsEnd = top + static_cast<float>(count) * rowH;
    // Two units wide and centred on the target. It starts 8 units above the rows, so an empty
    // section still shows a short mark.
    liui::fillRect(vg, tx - 1, top - 8, 2, std::max(rowsEnd - top, 0.f) + 8, mc);
    std::size_t k = 0;
    for (const OverviewStem& s : o.stems) {
      if (s.stagedAs != m) continue;
      drawStem(vg, f, fr, s, top + (static_cast<float>(k++) + 0.5f) * rowH, rowH);
    }
  }

  // The key.
  const float y = bottom + 26;
  float x = 16;
  strokeCircle(vg, x + 5, y, 5, col(colour::muted), 1.5f);
  x += 16;
  // x is the cursor for the whole key: each swatch advances it by hand and this adds the text's
  // width plus a gap of 22, so entries can't be reordered without moving their swatch along.
  auto key = [&](const char* what) {
    duzo::specText(vg, f, plotType::note, x, y, col(colour::muted), what, duzo::kAlignLeft, true);
    x += duzo::specWidth(vg, f, plotType::note, what) + 22;
  };
  key("RMS of the capture");
  liui::fillRound(vg, x, y - 5, 10, 10, 5, col(colour::teal));
  x += 16;
  key("after the staged gain");
  liui::fillRect(vg, x + 4, y - 7, 2, 14, col(colour::muted));
  x += 14;
  key("target of the mode");
  strokeCircle(vg, x + 5, y, 5, col(colour::red), 2);
  x += 16;
  key("held below the target by the peak ceiling");
  liui::fillRound(vg, x, y - 3, 6, 6, 3, col(colour::amber));
  x += 12;
  key("close call");
}

}  // namespace tools
