// The picture of one capture. Every figure comes from the run and the trace
// the capture left (the meter's blocks, the analysis' percentiles and its
// decision); nothing here measures or decides again.
#include "capture_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "plot_common.h"
#include "ui/panel/panel_text.h"

namespace tools {

namespace {

using liui::col;
namespace colour = liui::colour;

// Where the parts of the picture go (design units).
constexpr float kPlotX0 = 64, kPlotX1 = 812, kPlotY0 = 84, kPlotY1 = 512;
constexpr float kStripX0 = 826, kStripX1 = 884;  // the staging arrows
constexpr float kSideX0 = 912, kSideX1 = 1184;
constexpr float kPlaneY0 = 96, kPlaneY1 = 292;
constexpr float kFiguresY = 340;
constexpr double kRangeDb = 80;

const duzo::TypeSpec kVerdict{20.f, 2.4f, true, 1, false};

// Gap shares Counted's teal, only fainter, because gap blocks count too. The return after the
// switch serves a value outside the enum.
NVGcolor kindColour(BlockKind k) {
  switch (k) {
    case BlockKind::Counted: return col(colour::teal);
    case BlockKind::Gap: return col(colour::teal, 0.45f);
    case BlockKind::Pause: return col(colour::caption);
    case BlockKind::Silence: return col(colour::caption, 0.6f);
    case BlockKind::Pending: return col(colour::amber);
    case BlockKind::Beyond: return col(colour::ink, 0.16f);
  }
  return col(colour::caption);
}

// Drawn bottom to top: the counted blocks lie over everything else.
constexpr std::array<BlockKind, 6> kDrawOrder = {BlockKind::Silence, BlockKind::Beyond, BlockKind::Pause,
                                                 BlockKind::Gap,     BlockKind::Pending, BlockKind::Counted};

const char* kindLegend(BlockKind k) {
  switch (k) {
    case BlockKind::Counted: return "counted";
    case BlockKind::Gap: return "gap between events, counted at the floor";
    case BlockKind::Pause: return "pause, left out";
    case BlockKind::Silence: return "silence, not kept";
    case BlockKind::Pending: return "kept (capture not complete)";
    case BlockKind::Beyond: return "after the capture";
  }
  return "";
}

// Both conditions matter: a capture can run to its end and still give no valid result. The drawing
// functions test this before they use the result's figures.
bool decided(const CapturePicture& p) { return p.run.completed && p.run.result.valid; }

std::string db1(double v, const char* unit) { return format("%.1f %s", v, unit); }

// "0:07.5" or "12.5 s"
std::string timeText(double s, double step) {
  // Under a minute, with steps under a minute, labels are in seconds, with a decimal only when the
  // step is below 1. Otherwise they are minutes and seconds: with a step of 30 the axis reads "0
  // s", "30 s", "1:00", "1:30".
  if (s < 60 && step < 60) return step < 1 ? format("%.1f s", s) : format("%.0f s", s);
  const long whole = std::lround(s);
  return format("%ld:%02ld", whole / 60, whole % 60);
}

// Picks the smallest step that cuts the span into at most ten parts: 45 s gives 5 s, since 45 / 2
// is over ten and 45 / 5 is 9. Spans beyond ten hours fall through to two-hour steps.
double niceTimeStep(double seconds) {
  static constexpr double kSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
  for (double s : kSteps)
    if (seconds / s <= 10) return s;
  return 7200;
}

void drawHeader(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p) {
  // Blocks last 10 ms, so dividing their count by 100 gives seconds: 400 blocks read as 4.00 s.
  // The rate is raised to at least 1 so that a zero rate cannot divide by zero.
  drawPictureHeader(vg, f, kPictureWidth, baseName(p.file),
                    format("%d Hz, %s, %s  \xC2\xB7  capture of %.2f s of sound", p.sampleRate,
                               p.channels == 1 ? "mono" : "stereo",
                               durationText(static_cast<double>(p.run.frames) / std::max(1, p.sampleRate)).c_str(),
                               p.run.blocksNeeded / 100.0));
  const vuvir::Analysis& a = p.run.result;
  if (!decided(p)) {
    duzo::specText(vg, f, kVerdict, kSideX1, 26, col(colour::caption),
                   p.run.completed ? "no result" : "not complete", duzo::kAlignRight, true);
    return;
  }
  const bool close = vuvir::isCloseCall(a.density, a.spreadDb);
  duzo::specText(vg, f, kVerdict, kSideX1, 26, modeColour(a.heard), liui::kindName(static_cast<int>(a.heard)),
                 duzo::kAlignRight, true);
  std::string note = close ? "close call" : "";
  // Shown when the gain was worked out for another kind than the one heard. The separating dot
  // appears only if "close call" stands before it.
  if (a.stagedAs != a.heard)
    note += std::string(note.empty() ? "" : "  \xC2\xB7  ") + "staged as " +
            liui::kindName(static_cast<int>(a.stagedAs));
  if (!note.empty())
    duzo::specText(vg, f, duzo::Type::knobNote, kSideX1, 46, col(colour::amber), note.c_str(), duzo::kAlignRight, true);
}

// The block levels, one bar a pixel column for each kind of block in it, at
// the loudest level of that kind there.
void drawLevels(NVGcontext* vg, const CapturePicture& p, const PlotFrame& fr, float pixelsPerUnit) {
  const auto& t = p.trace;
  const std::size_t n = t.levelDb.size();
  if (n == 0) return;
  // Columns are device pixels, not design units: the plot is 748 units wide, so scale 1 gives 748
  // columns and scale 2 gives 1496. This is why the drawing needs pixelsPerUnit.
  const int columns = std::max(1, static_cast<int>(std::lround((fr.x1 - fr.x0) * pixelsPerUnit)));
  const float colW = (fr.x1 - fr.x0) / static_cast<float>(columns);
  // May be above or below 1. A minute of 10 ms blocks over 748 columns is about 8 blocks a column;
  // 2 s is about 0.27, so that one block spans several columns.
  const double blocksPerColumn = fr.seconds / t.blockSeconds / columns;
  constexpr float kNone = -1e30f;
  // Indexed by the BlockKind value itself, so the kinds must number from 0 and stay below
  // kDrawOrder's size. A new kind has to join kDrawOrder, or it would index past the array and
  // never be drawn.
  std::vector<std::array<float, kDrawOrder.size()>> top(static_cast<std::size_t>(columns));
  for (auto& c : top) c.fill(kNone);
  for (std::size_t i = 0; i < n; ++i) {
    // A block covers the columns its 10 ms span reaches.
    const auto first = static_cast<long>(std::floor(static_cast<double>(i) / blocksPerColumn));
    // The end is rounded up and then made inclusive, so neighbours may share a column but leave no
    // hole. With 200 blocks over 748 columns, block 0 covers columns 0 to 3 and block 1 covers 3
    // to 7; in column 3 the louder wins if both are of one kind.
    const auto last = static_cast<long>(std::ceil(static_cast<double>(i + 1) / blocksPerColumn)) - 1;
    // `kind` runs parallel to `levelDb` and must be at least as long.
    const auto k = static_cast<std::size_t>(t.kind[i]);
    for (long c = std::max(0L, first); c <= std::min<long>(columns - 1, last); ++c)
      top[static_cast<std::size_t>(c)][k] = std::max(top[static_cast<std::size_t>(c)][k], t.levelDb[i]);
  }
  // Each kind is one path of a rectangle a column, filled at once; bars meet
  // edge to edge, so no edge needs smoothing.
  nvgShapeAntiAlias(vg, 0);
  for (BlockKind kind : kDrawOrder) {
    const auto k = static_cast<std::size_t>(kind);
    nvgBeginPath(vg);
    bool any = false;
    for (int c = 0; c < columns; ++c) {
      const float level = top[static_cast<std::size_t>(c)][k];
      // The exact comparison is sound because kNone is only ever copied in by fill(), never
      // computed.
      if (level == kNone) continue;
      // Silence lies below the plot: a strip along its foot shows where.
      const float y = kind == BlockKind::Silence ? fr.y1 - 3 : std::clamp(fr.yAt(level), fr.y0, fr.y1 - 1);
      nvgRect(vg, fr.x0 + c * colW, y, colW, fr.y1 - y);
      any = true;
    }
    // A kind with no bar has an empty path, so there is nothing to fill.
    if (!any) continue;
    nvgFillColor(vg, kindColour(kind));
    nvgFill(vg);
  }
  // Smoothing is part of the drawing state and would otherwise stay off for the lines and shapes
  // drawn after the bars.
  nvgShapeAntiAlias(vg, 1);
}

void drawDecisionLines(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p, const PlotFrame& fr) {
  const auto& t = p.trace;
  // A negative first block means that the trace has no capture window, so there is nothing to
  // bracket.
  if (t.captureFirst < 0) return;
  const float xa = fr.xAt(static_cast<double>(t.captureFirst) * t.blockSeconds);
  // captureEnd is one past the last block: blocks 100 up to 500 make a window from 1.00 s to 5.00
  // s.
  const float xb = fr.xAt(static_cast<double>(t.captureEnd) * t.blockSeconds);
  // The capture's window: a bracket above the plot.
  const NVGcolor bracket = col(colour::muted);
  liui::strokeLine(vg, xa, fr.y0 - 10, xb, fr.y0 - 10, bracket, 1);
  liui::strokeLine(vg, xa + 0.5f, fr.y0 - 14, xa + 0.5f, fr.y1, col(colour::muted, 0.5f), 1);
  liui::strokeLine(vg, xb - 0.5f, fr.y0 - 14, xb - 0.5f, fr.y1, col(colour::muted, 0.5f), 1);
  const std::string what =
      p.run.completed ? format("capture window: %.2f s of sound", p.run.blocksNeeded / 100.0)
                      : format("capture not complete: %.2f of %.2f s of sound", p.run.blocksKept / 100.0,
                                   p.run.blocksNeeded / 100.0);
  // Starts at the window's left edge but moves left when the text would run past the plot's right
  // edge, as with a window late in a long file.
  const float labelX = std::min(xa + 4, fr.x1 - duzo::specWidth(vg, f, plotType::note, what.c_str()));
  duzo::specText(vg, f, plotType::note, labelX, fr.y0 - 20, bracket, what.c_str(), duzo::kAlignLeft, true);
  if (!decided(p)) return;

  const vuvir::AnalysisDetail& d = t.detail;
  // The band and the lines span the capture window only, cut to the plot, because the percentiles
  // describe the blocks of that window and not the whole file.
  const float w0 = std::max(xa, fr.x0), w1 = std::min(xb, fr.x1);
  // The band density counts: p95 less kDensityBandDb and up.
  const float bandTop = fr.yAt(std::max(d.maxDb, d.p95Db));
  // Smaller y is louder. The top takes the louder of the maximum and p95, so the rectangle's
  // height cannot turn negative.
  const float bandBottom = fr.yAt(d.p95Db - vuvir::kDensityBandDb);
  liui::fillRect(vg, w0, bandTop, w1 - w0, bandBottom - bandTop, col(colour::accent, 0.13f));
  liui::strokeLine(vg, w0, bandBottom, w1, bandBottom, col(colour::accent, 0.55f), 1);
  struct Line {
    double db;
    const char* name;
    NVGcolor colour;
    bool dashed;
  } lines[] = {{d.p95Db, "p95", col(colour::accent), false},
               {d.p90Db, "p90", col(colour::ink), false},
               {d.p30Db, "p30", col(colour::ink), true},
               {d.gateDb, "gate", col(colour::muted, 0.8f), true}};
  // Sorted from loudest to quietest, which the label pass below relies on to step downwards.
  // Stability keeps p95 ahead of p90 when they are equal.
  std::stable_sort(std::begin(lines), std::end(lines), [](const Line& a, const Line& b) { return a.db > b.db; });
  // Lines from the bottom up, so p95 lies over a p90 of the same level.
  for (auto l = std::rbegin(lines); l != std::rend(lines); ++l) {
    const float y = fr.yAt(l->db);
    // A level outside the plot gets no line, and the same test below gives it no label.
    if (y < fr.y0 || y > fr.y1) continue;
    if (l->dashed) {
      strokeDashed(vg, w0, y, w1, l->colour, 1.2f);
    } else {
      liui::strokeLine(vg, w0, y, w1, y, l->colour, 1.5f);
    }
  }
  float lastLabel = -1e9f;  // labels step down past each other where lines lie close
  for (const Line& l : lines) {
    const float y = fr.yAt(l.db);
    if (y < fr.y0 || y > fr.y1) continue;
    // Each label sits at its line or 13 units below the previous label, whichever is lower: lines
    // at y 200, 204 and 230 put labels at 200, 213 and 230. The first is free because lastLabel
    // starts far above the plot.
    lastLabel = std::max(y, lastLabel + 13);
    backedText(vg, f, plotType::axis, w1 + 3, lastLabel, l.colour, format("%s %.1f", l.name, l.db),
               duzo::kAlignLeft);
  }
  // Spread: from p30 up to p90, to the left of the window's end.
  const float sx = std::max(w0 + 6, w1 - 12), s90 = fr.yAt(d.p90Db), s30 = fr.yAt(d.p30Db);
  // An upright with a short bar at each end, 12 units inside the window's right edge. In a very
  // narrow window it stays 6 units right of the left edge instead.
  liui::strokeLine(vg, sx, s90, sx, s30, col(colour::ink), 1.5f);
  liui::strokeLine(vg, sx - 4, s90, sx + 4, s90, col(colour::ink), 1.5f);
  liui::strokeLine(vg, sx - 4, s30, sx + 4, s30, col(colour::ink), 1.5f);
  const std::string spread = format("spread %.1f dB", p.run.result.spreadDb);
  backedText(vg, f, plotType::note, sx - 6, (s90 + s30) / 2, col(colour::ink), spread, duzo::kAlignRight);
  const std::string density = format("density %.2f: %d of %d blocks above p95 - %g dB", p.run.result.density,
                                         d.near, d.counted, vuvir::kDensityBandDb);
  backedText(vg, f, plotType::note, w0 + 4, bandBottom + 10, col(colour::accent), density, duzo::kAlignLeft);
}

// RMS and peak before and after the gain, against the target and the ceiling.
void drawStagingStrip(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p, const PlotFrame& fr) {
  if (!decided(p)) return;
  const vuvir::Analysis& a = p.run.result;
  const float xr = kStripX0 + 14, xp = kStripX1 - 14;
  auto arrow = [&](float x, double from, double to, NVGcolor c) {
    const float y0 = fr.yAt(from), y1 = fr.yAt(to);
    liui::strokeLine(vg, x, y0, x, y1, c, 2);
    // y grows downwards, so a gain upwards has y1 < y0 and the head's base lies below its tip; a
    // cut turns it over.
    const float dir = y1 < y0 ? 1.f : -1.f;
    // The head is 7 units long, so a move of 6 or less is drawn as the shaft alone.
    if (std::fabs(y1 - y0) > 6) {
      nvgBeginPath(vg);
      nvgMoveTo(vg, x, y1);
      nvgLineTo(vg, x - 4, y1 + 7 * dir);
      nvgLineTo(vg, x + 4, y1 + 7 * dir);
      nvgClosePath(vg);
      nvgFillColor(vg, c);
      nvgFill(vg);
    }
    // The dot marks the level before the gain and is drawn last, over the shaft's start.
    liui::fillRound(vg, x - 3, y0 - 3, 6, 6, 3, col(colour::muted));
  };
  const float ceil = fr.yAt(p.settings.peakCeilingDb), target = fr.yAt(a.targetDb);
  liui::strokeLine(vg, kStripX0, ceil, kStripX1, ceil, col(colour::red), 1.5f);
  duzo::specText(vg, f, plotType::axis, kStripX1, ceil - 8, col(colour::red), "ceiling", duzo::kAlignRight, true);
  liui::strokeLine(vg, kStripX0, target, kStripX1, target, modeColour(a.stagedAs), 1.5f);
  duzo::specText(vg, f, plotType::axis, kStripX0, target + 9, modeColour(a.stagedAs), "target", duzo::kAlignLeft, true);
  // Both arrows move by the same gain: RMS -30 and peak -10 with +6 dB end at -24 and -4. Their
  // distance, the crest, does not change.
  arrow(xr, a.rmsDb, a.rmsDb + a.gainDb, col(colour::teal));
  arrow(xp, a.peakDb, a.peakDb + a.gainDb, col(colour::accent));
  duzo::specText(vg, f, plotType::axis, xr, fr.y1 + 12, col(colour::teal), "RMS", duzo::kAlignCenter, true);
  duzo::specText(vg, f, plotType::axis, xp, fr.y1 + 12, col(colour::accent), "peak", duzo::kAlignCenter, true);
}

void drawAxes(NVGcontext* vg, const duzo::PanelFonts& f, const PlotFrame& fr) {
  const NVGcolor grid = col(colour::rule), text = col(colour::caption);
  // topDb is a multiple of ten and the range is 80 dB, so there are nine grid lines, the foot
  // included; the small slack keeps rounding from dropping the last.
  for (double db = fr.topDb; db >= fr.bottomDb - 1e-9; db -= 10) {
    const float y = fr.yAt(db);
    // The grid runs on to the strip's right edge because the staging arrows are read on the same
    // dB scale.
    liui::strokeLine(vg, fr.x0, y, kStripX1, y, grid, 1);
    // Adding 0.0 turns a negative zero into a plain one. levelFrame() yields -0.0 as the top when
    // nothing is above 0 dB, and the label would otherwise read "-0".
    duzo::specText(vg, f, plotType::axis, fr.x0 - 6, y, text, format("%.0f", db + 0.0).c_str(), duzo::kAlignRight, true);
  }
  duzo::specText(vg, f, plotType::axis, fr.x0 - 6, fr.y0 - 20, text, "dB", duzo::kAlignRight, true);
  const double step = niceTimeStep(fr.seconds);
  // The slack lets the label at the very end survive the rounding that adding steps such as 0.1
  // builds up.
  for (double s = 0; s <= fr.seconds + 1e-9; s += step) {
    const float x = fr.xAt(s);
    liui::strokeLine(vg, x, fr.y1, x, fr.y1 + 4, text, 1);
    duzo::specText(vg, f, plotType::axis, x, fr.y1 + 12, text, timeText(s, step).c_str(), duzo::kAlignCenter, true);
  }
}

// Density across, spread up: the two thresholds, the close-call margin and
// this capture's point.
void drawPlane(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p) {
  const PlaneFrame pl = planeFrame(p);
  duzo::specText(vg, f, duzo::Type::chipName, kSideX0, kPlaneY0 - 26, col(colour::ink), "Decision",
                 duzo::kAlignLeft, true);
  liui::fillRect(vg, pl.x0, pl.y0, pl.x1 - pl.x0, pl.y1 - pl.y0, col(colour::teal, 0.07f));
  const double d0 = vuvir::kPercussiveDensityBelow, s0 = vuvir::kPercussiveSpreadAboveDb;
  const double dStep = vuvir::kCloseCallDensityStep, sStep = vuvir::kCloseCallSpreadStepDb;
  // Takes ranges of density and spread. More spread is higher up, so the upper bound gives the top
  // edge; it is capped at the plane's top so that a shaded area cannot stick out.
  auto box = [&](double da, double db, double sa, double sb, NVGcolor c) {
    const float x = pl.xAt(da), y = pl.yAt(std::min(sb, pl.maxSpreadDb));
    liui::fillRect(vg, x, y, pl.xAt(db) - x, pl.yAt(sa) - y, c);
  };
  box(0, d0, s0, pl.maxSpreadDb, col(colour::accent, 0.16f));
  // A point is a close call within one step of the percussive corner's edge,
  // inside or out: an L-shaped band along it.
  box(d0 - dStep, d0 + dStep, s0 - sStep, pl.maxSpreadDb, col(colour::amber, 0.25f));
  // The lower arm ends where the upright one begins. Both are translucent, and overlapping them
  // would show a darker patch in the corner.
  box(0, d0 - dStep, s0 - sStep, s0 + sStep, col(colour::amber, 0.25f));
  const NVGcolor edge = col(colour::ink, 0.85f);
  // The edge has just two sides, because the percussive corner is bounded only by density below d0
  // and spread above s0 and runs on to the plane's left and top.
  liui::strokeLine(vg, pl.xAt(d0), pl.y0, pl.xAt(d0), pl.yAt(s0), edge, 1.5f);
  liui::strokeLine(vg, pl.x0, pl.yAt(s0), pl.xAt(d0), pl.yAt(s0), edge, 1.5f);
  liui::strokeRound(vg, pl.x0, pl.y0, pl.x1 - pl.x0, pl.y1 - pl.y0, 0, col(colour::rule), 1);

  const NVGcolor text = col(colour::caption);
  for (double d = 0; d <= 1.0001; d += 0.25) {
    duzo::specText(vg, f, plotType::axis, pl.xAt(d), pl.y1 + 10, text, format("%g", d).c_str(),
                   duzo::kAlignCenter, true);
  }
  for (double s = 0; s <= pl.maxSpreadDb + 1e-9; s += 10) {
    duzo::specText(vg, f, plotType::axis, pl.x0 - 4, pl.yAt(s), text, format("%g", s).c_str(),
                   duzo::kAlignRight, true);
  }
  duzo::specText(vg, f, plotType::axis, pl.x1, pl.y1 + 22, text, "density", duzo::kAlignRight, true);
  duzo::specText(vg, f, plotType::axis, pl.x0 - 4, pl.y0 - 10, text, "spread dB", duzo::kAlignLeft, true);
  duzo::specText(vg, f, plotType::axis, pl.x0 + 4, pl.y0 + 9, col(colour::accent), "PERCUSSIVE",
                 duzo::kAlignLeft, true);
  duzo::specText(vg, f, plotType::axis, pl.x1 - 4, pl.y1 - 9, col(colour::teal), "SUSTAINED", duzo::kAlignRight, true);
  duzo::specText(vg, f, plotType::axis, pl.xAt(d0 + dStep) + 3, pl.yAt(s0 - sStep) - 8, col(colour::amber),
                 "close call", duzo::kAlignLeft, true);
  if (!decided(p)) return;
  const vuvir::Analysis& a = p.run.result;
  // The clamps keep the point on the plane when a value is off its scale: a spread of 70 dB is
  // marked at the top edge, while the figures beside it still say 70.0.
  const float x = pl.xAt(std::clamp(a.density, 0.0, 1.0));
  const float y = pl.yAt(std::clamp(a.spreadDb, 0.0, pl.maxSpreadDb));
  nvgBeginPath(vg);
  nvgCircle(vg, x, y, 5);
  nvgFillColor(vg, modeColour(a.heard));
  nvgFill(vg);
  nvgStrokeColor(vg, col(colour::ink));
  nvgStrokeWidth(vg, 1.5f);
  nvgStroke(vg);
}

void drawFigures(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p) {
  // Rows are 19 units apart. The ten figures of a decided capture run from 340 to 511, just above
  // the plot's foot at 512, so an eleventh row would hang below it.
  float y = kFiguresY;
  for (const Figure& fig : pictureFigures(p)) {
    duzo::specText(vg, f, plotType::label, kSideX0, y, col(colour::muted), fig.label.c_str(), duzo::kAlignLeft, true);
    // The value is fitted into the column less 70 units, which are kept for the label on the left.
    duzo::specTextFit(vg, f, plotType::value, kSideX1, y, col(colour::ink), fig.value.c_str(), duzo::kAlignRight,
                      kSideX1 - kSideX0 - 70, 8);
    y += 19;
  }
}

void drawLegend(NVGcontext* vg, const duzo::PanelFonts& f, const CapturePicture& p) {
  float x = kPlotX0;
  const float y = 574;
  for (BlockKind k : {BlockKind::Counted, BlockKind::Gap, BlockKind::Pause, BlockKind::Silence, BlockKind::Beyond,
                      BlockKind::Pending}) {
    // Together the two tests give a completed capture every kind but Pending, and an incomplete
    // one just Counted, Silence and Pending.
    if (k == BlockKind::Pending && p.run.completed) continue;
    if (k != BlockKind::Pending && k != BlockKind::Silence && k != BlockKind::Counted && !p.run.completed) continue;
    liui::fillRect(vg, x, y - 5, 10, 10, kindColour(k));
    x += 15;
    duzo::specText(vg, f, plotType::note, x, y, col(colour::muted), kindLegend(k), duzo::kAlignLeft, true);
    // The next swatch starts after the measured text, so changing a legend's words moves the ones
    // after it.
    x += duzo::specWidth(vg, f, plotType::note, kindLegend(k)) + 18;
  }
  if (!decided(p)) return;
  liui::fillRect(vg, x, y - 5, 10, 10, col(colour::accent, 0.3f));
  x += 15;
  duzo::specText(vg, f, plotType::note, x, y, col(colour::muted), "counted by density", duzo::kAlignLeft, true);
  duzo::specText(vg, f, plotType::note, kPlotX0, y + 16, col(colour::caption),
                 "10 ms block levels; p30, p90 and p95 of the counted blocks; gate: loudest block less 35 dB",
                 duzo::kAlignLeft, true);
}

}  // namespace

PlotFrame levelFrame(const CapturePicture& p) {
  PlotFrame fr{kPlotX0, kPlotY0, kPlotX1, kPlotY1, 1, 0, -kRangeDb};
  const auto& t = p.trace;
  // At least half a second, so an empty or very short trace still gives an axis with a width to
  // divide by.
  fr.seconds = std::max(0.5, static_cast<double>(t.levelDb.size()) * t.blockSeconds);
  double top = 0;
  for (float l : t.levelDb) top = std::max(top, static_cast<double>(l));
  // The peak is taken in as well, since a sample peak can lie above the level of the block that
  // holds it.
  if (decided(p)) top = std::max(top, p.run.result.peakDb);
  // Rounded up to the next ten and capped at 60: a top of 3.2 gives 10, and one at or below 0
  // gives 0. The tiny subtraction keeps an exact 10 from being pushed to 20 by rounding noise.
  fr.topDb = std::min(60.0, std::ceil(top / 10 - 1e-9) * 10);
  fr.bottomDb = fr.topDb - kRangeDb;
  return fr;
}

PlaneFrame planeFrame(const CapturePicture& p) {
  double top = 30;
  // Leaves at least 3 dB above the point and rounds up to ten, between 30 and 60: a spread of 26
  // keeps 30, 28 gives 40, and 70 is held at 60.
  if (decided(p)) top = std::min(60.0, std::max(top, std::ceil((p.run.result.spreadDb + 3) / 10) * 10));
  return {kSideX0 + 28, kPlaneY0, kSideX1 - 4, kPlaneY1, top};
}

// The single source of the figures: drawFigures() prints them and the PNG's text carries them.
// Without a decision the list stops after the sound heard, the loudness and a gain of "none", as
// the other values would mean nothing.
std::vector<Figure> pictureFigures(const CapturePicture& p) {
  std::vector<Figure> out;
  const vuvir::Analysis& a = p.run.result;
  const std::string lufs = loudnessText(p.run.loudnessLufs);
  if (!decided(p)) {
    out.push_back({"sound heard", format("%.2f of %.2f s", p.run.blocksKept / 100.0, p.run.blocksNeeded / 100.0)});
    out.push_back({"loudness", lufs});
    out.push_back({"gain", "none"});
    return out;
  }
  const bool close = vuvir::isCloseCall(a.density, a.spreadDb);
  out.push_back({"heard", std::string(liui::kindName(static_cast<int>(a.heard))) + (close ? ", close call" : "")});
  out.push_back({"density", format("%.2f", a.density)});
  out.push_back({"spread", db1(a.spreadDb, "dB")});
  out.push_back({"RMS", db1(a.rmsDb, "dB")});
  out.push_back({"peak", db1(a.peakDb, "dBFS")});
  out.push_back({"crest", db1(a.crestDb, "dB")});
  out.push_back({"loudness", lufs});
  out.push_back({"target", std::string(liui::kindName(static_cast<int>(a.stagedAs))) + " " + db1(a.targetDb, "dB")});
  out.push_back({"ceiling", db1(p.settings.peakCeilingDb, "dBFS")});
  char gain[24];
  liui::formatSignedGain(gain, sizeof gain, static_cast<float>(a.gainDb));
  out.push_back({"gain", std::string(gain) + (a.peakHeld ? ", held by the ceiling" : "")});
  return out;
}

void drawCapturePicture(NVGcontext* vg, const duzo::PanelFonts& fonts, const CapturePicture& p,
                        float pixelsPerUnit) {
  // One frame serves the axes, bars, lines and staging strip, so a level has the same height in
  // each. The order is the layering: the bars cover the grid, and the decision lines and their
  // labels lie over the bars.
  const PlotFrame fr = levelFrame(p);
  drawHeader(vg, fonts, p);
  drawAxes(vg, fonts, fr);
  drawLevels(vg, p, fr, pixelsPerUnit);
  drawDecisionLines(vg, fonts, p, fr);
  drawStagingStrip(vg, fonts, p, fr);
  drawPlane(vg, fonts, p);
  drawFigures(vg, fonts, p);
  drawLegend(vg, fonts, p);
}

}  // namespace tools
