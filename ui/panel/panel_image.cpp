/*
 * Renders the panel into an offscreen surface and hands back its pixels. Preparing checks the
 * scale and makes a surface of matching size, drawing maps design units to pixels through that
 * scale, and render does both before reading back. Surface and fonts are kept between calls while
 * the pixel size stays the same.
 */
#include "panel_image.h"

#include <cmath>

#include "palette.h"
#include "panel_draw.h"

namespace liui {

namespace {
// Keeps the surface within what a software GL context handles comfortably.
constexpr float kMaxScale = 8.f;
}  // namespace

int PanelImage::widthAt(float scale) { return static_cast<int>(std::lround(720.0 * scale)); }
int PanelImage::heightAt(float scale) { return static_cast<int>(std::lround(440.0 * scale)); }

bool PanelImage::prepare(float scale) {
  // Written as a negation so that a NaN scale is refused as well.
  if (!(scale > 0) || scale > kMaxScale) {
    error_ = "scale must be above 0 and at most 8";
    return false;
  }
  const int w = widthAt(scale), h = heightAt(scale);
  if (w < 1 || h < 1) {
    error_ = "scale too small for one pixel";
    return false;
  }
  if (!off_.vg() || off_.width() != w || off_.height() != h) {
    if (!off_.create(w, h)) {
      error_ = off_.error();
      return false;
    }
    // Fonts are loaded into a NanoVG context, so a new surface with its new context needs them
    // again.
    fonts_ = loadFonts(off_.vg());
  }
  scale_ = scale;
  return true;
}

void PanelImage::draw(const PanelState& s, HitMap* hits) {
  NVGcontext* vg = off_.vg();
  off_.beginFrame(col(colour::backdrop));
  nvgScale(vg, scale_, scale_);
  drawPanel(vg, fonts_, s, hits);
  off_.endFrame();
}

bool PanelImage::render(const PanelState& s, float scale, HitMap* hits, std::vector<std::uint8_t>& rgba) {
  if (!prepare(scale)) return false;
  draw(s, hits);
  if (!off_.readRGBA(rgba)) {
    error_ = "could not read the pixels back";
    return false;
  }
  return true;
}

}  // namespace liui
