// The tools' pictures drawn offscreen (the panel's EGL context, NanoVG and
// fonts) into PNG bytes. One Painter per thread; it keeps its surface for
// the next picture of the same size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nanovg.h"
#include "ui/render/offscreen.h"
#include "ui/type/type_styles.h"

namespace tools {

// Draws in design units; the painter has scaled the frame.
using DrawPicture = std::function<void(NVGcontext*, const duzo::PanelFonts&, float pixelsPerUnit)>;

class Painter {
 public:
  // A width x height design-unit picture at `scale` pixels per unit, read
  // back as RGBA. False with error() set when no surface could be made.
  bool paint(float width, float height, float scale, const DrawPicture& draw, std::vector<std::uint8_t>& rgba);
  // paint, then the PNG, with each (keyword, text) pair as a tEXt chunk.
  bool paintPng(float width, float height, float scale, const DrawPicture& draw,
                const std::vector<std::pair<std::string, std::string>>& text, std::vector<std::uint8_t>& png);
  int width() const { return off_.width(); }
  int height() const { return off_.height(); }
  const std::string& error() const { return error_; }

 private:
  liui::Offscreen off_;
  duzo::PanelFonts fonts_;
  std::string error_;
};

// Adds a tEXt chunk (Latin-1 keyword of 1 to 79 bytes, text without NUL)
// before the image data of a PNG file's bytes, after any added before.
void addPngText(std::vector<std::uint8_t>& png, const std::string& keyword, const std::string& text);

}  // namespace tools
