#pragma once
// Text routines every panel drawing step uses. Positions are design units;
// y is the vertical middle of the line. Texts are NUL-terminated UTF-8 and
// may be null (treated as empty).

#include <string>

#include "nanovg.h"
#include "ui/type/type_styles.h"

namespace duzo {

// Alignment values of specText (the same bits as NVG_ALIGN_LEFT/CENTER/RIGHT).
inline constexpr int kAlignLeft = 1;
inline constexpr int kAlignCenter = 2;
inline constexpr int kAlignRight = 4;

// Draws one line in the style. align: kAlignLeft (starts at x), kAlignCenter
// (centred on x) or kAlignRight (the last glyph's advance ends at x; the
// letter spacing after it does not count). Unless `once`, the text is drawn
// twice at the same place, which renders heavier edges.
void specText(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
              NVGcolor color, const char* text, int align, bool once = false);

// Advance width of the line in the style, including the letter spacing after
// the last character; 0 for empty text (the context is then left untouched).
float specWidth(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, const char* text);

// Lays the text out in lines no wider than maxWidth where the words allow
// (each break consumes one space; a word wider than maxWidth stays whole on
// its line), draws them left-aligned from x with the first line centred on
// y + lineHeight / 2 unless measureOnly, and returns lineHeight x lines.
float specTextWrapped(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x,
                      float y, float maxWidth, NVGcolor color, const char* text,
                      float lineHeight, bool measureOnly);

// A line made to fit a width: the style it is drawn in and its text.
struct FittedLine {
    TypeSpec spec;    // the given style, its size stepped down where needed
    std::string text; // the given text, or a prefix of it ending in an ellipsis
};

// Fits one line into maxWidth (its visible width: the letter spacing after
// the last glyph does not count). If the text is too wide in the style, the
// size steps down by 0.5 at a time, never below minSize (keeping tracking,
// case and face); if it is still too wide at minSize, the text is cut at a
// UTF-8 character boundary, trailing spaces dropped, and an ellipsis (U+2026)
// appended (the ellipsis alone, or nothing, when not even one character
// fits). Widths are measured with the context's current transform, so the
// line fits at the pixel size it will be drawn at (glyph advances are
// rounded to whole pixels there). A text that fits comes back unchanged.
FittedLine fitLine(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                   const char* text, float maxWidth, float minSize);

// specText of the fitted line.
void specTextFit(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
                 NVGcolor color, const char* text, int align, float maxWidth, float minSize);

// ASCII letters and the Latin-1 lower-case letters a-grave..thorn (UTF-8 C3 A0..BE,
// except the division sign C3 B7) upper-cased; every other byte unchanged.
// Same length as the input; null gives "".
std::string upperAscii(const char* text);

} // namespace duzo
