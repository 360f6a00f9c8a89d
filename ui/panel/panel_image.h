// The panel rendered offscreen into RGBA pixels: used by the panel-png tool,
// the pixel tests and the benchmarks. Needs no window or X server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel_state.h"
#include "ui/type/fonts.h"
#include "ui/type/type_styles.h"
#include "ui/render/offscreen.h"

namespace liui {

class PanelImage {
 public:
  // Pixel size of the panel at a scale: 720 x 440 design units, rounded.
  static int widthAt(float scale);
  static int heightAt(float scale);

  // Draws `s` at `scale` (a surface of widthAt x heightAt pixels is created
  // or re-created as needed) and reads the pixels back, top row first.
  // `hits` may be null. False with error() set when no GL context could be
  // made or the scale is not usable.
  bool render(const PanelState& s, float scale, HitMap* hits, std::vector<std::uint8_t>& rgba);

  // The drawing step alone, without read-back: begin frame, drawPanel,
  // nvgEndFrame. For the benchmarks; prepare() must have succeeded.
  bool prepare(float scale);
  void draw(const PanelState& s, HitMap* hits);

  int width() const { return off_.width(); }
  int height() const { return off_.height(); }
  const std::string& error() const { return error_; }
  Offscreen& offscreen() { return off_; }
  const duzo::PanelFonts& fonts() const { return fonts_; }

 private:
  Offscreen off_;
  duzo::PanelFonts fonts_;
  float scale_ = 0;
  std::string error_;
};

}  // namespace liui
