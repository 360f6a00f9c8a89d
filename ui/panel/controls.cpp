// Buttons, segmented switches, knobs and the logo mark.
#include <algorithm>
#include <cmath>

#include "draw_common.h"
#include "panel_text.h"

namespace liui {

// Starting a new path drops whatever path the caller had open, and the fill colour stays set in
// the context afterwards. The other shape helpers work the same way, so finish any path of your
// own before calling one.
void fillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor c) {
  nvgBeginPath(vg);
  nvgRect(vg, x, y, w, h);
  nvgFillColor(vg, c);
  nvgFill(vg);
}

void fillRound(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x, y, w, h, r);
  nvgFillColor(vg, c);
  nvgFill(vg);
}

// The outline is centred on the rectangle's edge, so half of `width` falls outside it. Stroke
// colour and width stay changed after the call; wrap it in nvgSave and nvgRestore where later
// strokes rely on the old ones.
void strokeRound(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c, float width) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x, y, w, h, r);
  nvgStrokeColor(vg, c);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

void strokeLine(NVGcontext* vg, float x0, float y0, float x1, float y1, NVGcolor c, float width) {
  nvgBeginPath(vg);
  nvgMoveTo(vg, x0, y0);
  nvgLineTo(vg, x1, y1);
  nvgStrokeColor(vg, c);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

namespace {

// Colours for an enabled button only; drawBtn swaps in its own border and label colours when the
// button is disabled.
struct Variant {
  NVGcolor border, label, hoverFill;
};

// kNeutral has no case of its own: it takes the default, and so does a number outside the four
// variants.
Variant variantColours(int v) {
  switch (v) {
    case kTeal: return {col(60, 91, 85), col(colour::teal), col(30, 38, 45)};
    case kRed: return {col(85, 48, 40), col(colour::red), col(30, 38, 45)};
    case kAccent: return {col(colour::accent, 0.8f), col(colour::accent), col(42, 30, 20)};
    default: return {col(36, 44, 52), col(colour::ink), col(30, 38, 45)};
  }
}

}  // namespace

// A disabled button is drawn but never registered, so a pointer over it finds whatever was added
// to the hit map beneath it. It can't look hovered either, as isHovered needs `enabled`. With null
// `hits` the button is only drawn.
void drawBtn(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect r,
             const char* label, PanelState::Ctrl ctrl, int variant, int index, bool enabled,
             const duzo::TypeSpec& style) {
  const Variant v = variantColours(variant);
  const bool hovered = isHovered(s, ctrl, index, enabled);
  fillRound(vg, r.x, r.y, r.w, r.h, 4, hovered ? v.hoverFill : col(22, 28, 34));
  strokeRound(vg, r.x, r.y, r.w, r.h, 4, enabled ? v.border : col(colour::rule), 1);
  duzo::specText(vg, f, style, r.x + r.w / 2, r.y + r.h / 2, enabled ? v.label : col(colour::caption), label,
                 duzo::kAlignCenter, false);
  if (hits && enabled) hits->add(ctrl, r, index);
}

// Splits `r` into `count` equal segments and registers each under indexBase + i, so one control
// can serve many rows: with indexBase 6, three segments answer to 6, 7 and 8. A `selected` outside
// 0..count-1 highlights none of them.
void drawSeg(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect r,
             const char* const* labels, int count, int selected, PanelState::Ctrl ctrl, int indexBase,
             const duzo::TypeSpec& style, bool enabled) {
  fillRound(vg, r.x, r.y, r.w, r.h, 4, col(18, 23, 28));
  strokeRound(vg, r.x, r.y, r.w, r.h, 4, col(36, 44, 52), 1);
  const float sw = r.w / static_cast<float>(count);
  for (int i = 0; i < count; ++i) {
    const float xi = r.x + static_cast<float>(i) * sw;
    const int index = indexBase + i;
    const bool hovered = isHovered(s, ctrl, index, enabled);
    // Selection wins over hover. The selected segment keeps its fill when the switch is disabled,
    // so the current choice can still be read.
    if (i == selected) {
      fillRound(vg, xi + 2, r.y + 2, sw - 4, r.h - 4, 3, col(35, 51, 49));
    } else if (hovered) {
      fillRound(vg, xi + 2, r.y + 2, sw - 4, r.h - 4, 3, col(28, 35, 42));
    }
    // A divider stands at the left edge of each segment after the first. The fills are inset by 2
    // on both sides, so they never touch it.
    if (i > 0) fillRect(vg, xi, r.y + 5, 1, r.h - 10, col(colour::rule));
    NVGcolor c = !enabled       ? col(colour::caption)
                 : i == selected ? col(colour::teal)
                 : hovered       ? col(colour::ink)
                                 : col(colour::muted);
    duzo::specText(vg, f, style, xi + sw / 2, r.y + r.h / 2, c, labels[i], duzo::kAlignCenter, false);
    // The hit area is the whole segment, not the inset fill, so no dead strips lie between
    // neighbours.
    if (hits && enabled) hits->add(ctrl, Rect{xi, r.y, sw, r.h}, index);
  }
}

// `param` indexes knobNorm, knobText and kParamLabels without a check, so the caller must pass a
// valid one.
void drawKnob(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, float x, float y,
              int param) {
  float v = s.knobNorm[param];
  // NaN is tested first because std::clamp would hand it back unchanged and spoil every angle
  // computed below.
  v = std::isnan(v) ? 0.f : std::clamp(v, 0.f, 1.f);
  const float cx = x + 30, cy = y + 32;
  // Maps 0..1 onto a sweep of 260 degrees. With y pointing down, -90 degrees is straight up, and v
  // = 0.5 lands there: -220 + 130 = -90.
  const float a = -3.8397243f + 4.5378561f * v;
  const float trackR = 357.f / 22.f;
  const float trackStart = -3.8397243f;          // -220 degrees
  const float trackEnd = 0.6981317f;             // +40 degrees

  const bool hovered = isHovered(s, PanelState::Ctrl::Knob, param, true);
  duzo::specText(vg, f, duzo::Type::knobZone, cx, y + 5, hovered ? col(colour::ink) : col(colour::muted),
                 kParamLabels[param], duzo::kAlignCenter, false);

  // Round caps belong to the knob only; keep them out of later strokes.
  nvgSave(vg);
  nvgLineCap(vg, NVG_ROUND);
  nvgStrokeWidth(vg, 3);
  nvgBeginPath(vg);
  nvgArc(vg, cx, cy, trackR, trackStart, trackEnd, NVG_CW);
  nvgStrokeColor(vg, col(42, 50, 58));
  nvgStroke(vg);

  // Trim is centred, so its arc grows from straight up; the others from the start.
  const float ref = param == 0 ? -1.5707963f : trackStart;
  // At its reference angle the knob shows no value arc: Trim at 0.5, the others at 0.
  if (std::fabs(a - ref) > 0.001f) {
    nvgBeginPath(vg);
    // A clockwise arc must run from the smaller angle to the larger, or NanoVG goes the long way
    // round. Trim at 0.25 has a = -155 degrees, below its reference of -90, so the two ends swap.
    nvgArc(vg, cx, cy, trackR, std::min(a, ref), std::max(a, ref), NVG_CW);
    nvgStrokeColor(vg, col(colour::teal));
    nvgStroke(vg);
  }

  // One path serves both calls: nvgFill leaves it in place, and nvgStroke then outlines the same
  // circle.
  nvgBeginPath(vg);
  nvgCircle(vg, cx, cy, 525.f / 44.f);
  nvgFillColor(vg, col(colour::rule));
  nvgFill(vg);
  nvgStrokeColor(vg, col(47, 56, 65));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);

  const float ca = std::cos(a), sa = std::sin(a);
  const float inner = 147.f / 22.f;
  // The pointer starts inside the body (radius about 6.7 of 11.9) and reaches out to the track at
  // about 16.2. It's drawn before nvgRestore, so it gets round caps too.
  strokeLine(vg, cx + ca * inner, cy + sa * inner, cx + ca * trackR, cy + sa * trackR, col(colour::ink), 1.8f);
  nvgRestore(vg);

  duzo::specText(vg, f, duzo::Type::chipValue, cx, y + 60, col(colour::ink), s.knobText[param].c_str(),
                 duzo::kAlignCenter, false);
  if (hits) hits->addKnob(Rect{x, y, 60, 66}, param);
}

void drawOrvoX(NVGcontext* vg, float x, float y, float size, NVGcolor colour) {
  // Artwork is 100 x 118 units mapped onto a size x size square.
  auto X = [&](float ax) { return x + ax * size / 100.f; };
  auto Y = [&](float ay) { return y + ay * size / 118.f; };
  // Only builds the closed outline from four x, y pairs in artwork units; the caller fills or
  // strokes it.
  auto quad = [&](const float (&p)[8]) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, X(p[0]), Y(p[1]));
    for (int i = 2; i < 8; i += 2) nvgLineTo(vg, X(p[i]), Y(p[i + 1]));
    nvgClosePath(vg);
  };

  // Shared by all four triangles, which meet at its centre: artwork point (50, 59) maps to the
  // middle of the square.
  const NVGpaint square = nvgRadialGradient(vg, x + size / 2, y + size / 2, 0.1f * size, 0.8f * size,
                                            col(108, 0, 172), col(80, 0, 137));
  const float tri[4][6] = {
      {6.5f, 6.5f, 93.5f, 6.5f, 50, 59},
      {6.5f, 6.5f, 6.5f, 111.5f, 50, 59},
      {93.5f, 6.5f, 93.5f, 111.5f, 50, 59},
      {6.5f, 111.5f, 93.5f, 111.5f, 50, 59},
  };
  for (const auto& t : tri) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, X(t[0]), Y(t[1]));
    nvgLineTo(vg, X(t[2]), Y(t[3]));
    nvgLineTo(vg, X(t[4]), Y(t[5]));
    nvgClosePath(vg);
    nvgFillPaint(vg, square);
    nvgFill(vg);
  }

  // Both wide bars go down before either narrow one, so they remain visible as a rim and neither
  // rim cuts across a narrow bar. They reach 2 units past the artwork's sides.
  const float wide[2][8] = {
      {-2, 2, 31, 2, 102, 116, 69, 116},
      {69, 2, 102, 2, 31, 116, -2, 116},
  };
  for (const auto& b : wide) {
    quad(b);
    nvgFillColor(vg, colour);
    nvgFill(vg);
  }

  // `p` holds the corners and `g` the gradient's start and end points, both in artwork units.
  struct Band {
    float p[8];
    float g[4];
  };
  const Band narrow[2] = {
      {{2, 3, 27, 3, 98, 115, 73, 115}, {41.1f, 64.7f, 58.9f, 53.3f}},
      {{73, 3, 98, 3, 27, 115, 2, 115}, {41.1f, 53.3f, 58.9f, 64.7f}},
  };
  for (const auto& b : narrow) {
    quad(b.p);
    nvgFillPaint(vg, nvgLinearGradient(vg, X(b.g[0]), Y(b.g[1]), X(b.g[2]), Y(b.g[3]), col(34, 0, 72),
                                       col(98, 1, 160)));
    nvgFill(vg);
    nvgStrokeColor(vg, col(26, 0, 56));
    // Scales with the mark: 0.8 at size 100, 0.4 at size 50.
    nvgStrokeWidth(vg, 0.8f * size / 100.f);
    nvgStroke(vg);
  }
}

}  // namespace liui
