// What the tools' pictures share: their text styles, the header band, the
// colour of each mode and the number formats.
#pragma once

#include <string>

#include "nanovg.h"
#include "tools/text_format.h"
#include "ui/panel/draw_common.h"
#include "ui/type/text.h"
#include "ui/type/type_styles.h"
#include "vuvir/mode.h"

namespace tools {

namespace plotType {
inline constexpr duzo::TypeSpec title{16.f, 0.3f, false, 1, false};
inline constexpr duzo::TypeSpec sub{11.f, 0.2f, false, 0, false};
inline constexpr duzo::TypeSpec note{10.f, 0.2f, false, 0, false};
inline constexpr duzo::TypeSpec axis{9.5f, 0.f, false, 0, true};
inline constexpr duzo::TypeSpec label{11.f, 0.2f, false, 0, false};
inline constexpr duzo::TypeSpec value{11.f, 0.f, false, 0, true};
}  // namespace plotType

// The last part of a path.
std::string baseName(const std::string& path);
// "8.0 s", "3:00.0", "1:02:03"
std::string durationText(double seconds);
// "-23.0 LUFS", or "none" for silence (NaN).
std::string loudnessText(double lufs);

// Percussive orange, sustained teal.
NVGcolor modeColour(vuvir::Mode m);

// The band across the top of a picture: the logo mark, a title and a line
// under it.
void drawPictureHeader(NVGcontext* vg, const duzo::PanelFonts& f, float width, const std::string& title,
                       const std::string& sub);

// One line of text on a patch of the backdrop, readable over the plot.
void backedText(NVGcontext* vg, const duzo::PanelFonts& f, const duzo::TypeSpec& t, float x, float y, NVGcolor c,
                const std::string& text, int align);

// A horizontal dashed line from x0 to x1 at y.
void strokeDashed(NVGcontext* vg, float x0, float y, float x1, NVGcolor c, float width);

}  // namespace tools
