/*
 * Formats names and figures as text and draws the pieces that the pictures have in common. The
 * text helpers return new strings and touch no shared state. The drawing helpers paint straight
 * into the current NanoVG frame, in the caller's units, so whatever is called later lies on top.
 */
#include "plot_common.h"

#include <cmath>
#include <cstdio>

namespace tools {

using liui::col;
namespace colour = liui::colour;

std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string durationText(double seconds) {
  // The negated test also turns NaN into 0.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds < 60) return format("%.1f s", seconds);
  // Rounding to tenths before splitting lets the carry reach the minutes: 119.97 s becomes 1200
  // tenths and reads "2:00.0", not "1:60.0".
  const long tenths = std::lround(seconds * 10);
  const long s = tenths / 10, h = s / 3600, m = (s / 60) % 60;
  if (h > 0) return format("%ld:%02ld:%02ld", h, m, s % 60);
  return format("%ld:%02ld.%ld", m, s % 60, tenths % 10);
}

std::string loudnessText(double lufs) { return std::isnan(lufs) ? "none" : format("%.1f LUFS", lufs); }

NVGcolor modeColour(vuvir::Mode m) {
  return m == vuvir::Mode::Percussive ? col(colour::accent) : col(colour::teal);
}

void drawPictureHeader(NVGcontext* vg, const duzo::PanelFonts& f, float width, const std::string& title,
                       const std::string& sub) {
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, width, 60);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, 60, col(23, 29, 35), col(18, 23, 28)));
  nvgFill(vg);
  // Centred on 59.5, the one-unit line fills the last unit of the 60-unit band.
  liui::strokeLine(vg, 0, 59.5f, width, 59.5f, col(colour::rule), 1);
  liui::fillRound(vg, 16, 14, 32, 32, 6, col(colour::accent));
  liui::drawOrvoX(vg, 20, 18, 24, col(colour::accent));
  duzo::specTextFit(vg, f, plotType::title, 60, 22, col(colour::ink), title.c_str(), duzo::kAlignLeft,
                    width * 0.6f, 11);
  duzo::specText(vg, f, plotType::sub, 60, 43, col(colour::muted), sub.c_str(), duzo::kAlignLeft, true);
}

void backedText(NVGcontext* vg, const duzo::PanelFonts& f, const duzo::TypeSpec& t, float x, float y, NVGcolor c,
                const std::string& text, int align) {
  const float w = duzo::specWidth(vg, f, t, text.c_str());
  // x is the anchor that align refers to, so the patch needs its own left edge: right-aligned text
  // 40 wide at x = 100 gets a patch from 57 to 103. The patch goes down first, or it would cover
  // the text.
  const float left = align == duzo::kAlignRight ? x - w : align == duzo::kAlignCenter ? x - w / 2 : x;
  liui::fillRound(vg, left - 3, y - t.size * 0.75f, w + 6, t.size * 1.5f, 2, col(colour::backdrop, 0.85f));
  duzo::specText(vg, f, t, x, y, c, text.c_str(), align, true);
}

void strokeDashed(NVGcontext* vg, float x0, float y, float x1, NVGcolor c, float width) {
  nvgBeginPath(vg);
  for (float x = x0; x < x1; x += 8) {
    nvgMoveTo(vg, x, y);
    // Dashes are 4 units on and 4 off; fmin cuts the last one at x1, so 0 to 10 gives 0-4 and
    // 8-10.
    nvgLineTo(vg, std::fmin(x + 4, x1), y);
  }
  nvgStrokeColor(vg, c);
  nvgStrokeWidth(vg, width);
  nvgStroke(vg);
}

}  // namespace tools
