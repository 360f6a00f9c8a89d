#include "ui/type/text.h"

namespace duzo {

static_assert(kAlignLeft == NVG_ALIGN_LEFT && kAlignCenter == NVG_ALIGN_CENTER &&
                  kAlignRight == NVG_ALIGN_RIGHT,
              "alignment values are NanoVG's horizontal alignment bits");

namespace {

std::string styled(const TypeSpec& spec, const char* text)
{
    if (spec.upper) return upperAscii(text);
    return std::string(text ? text : "");
}

// Selects the style's font, size and spacing; false when no font exists.
bool applyStyle(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec)
{
    const std::int32_t font = fontFor(fonts, spec);
    nvgFontFaceId(vg, font);
    nvgFontSize(vg, spec.size * 1.2f);
    nvgTextLetterSpacing(vg, appliedSpacing(spec));
    return font >= 0;
}

// NanoVG's advance: letter spacing goes between glyphs only, so this ends
// where the last glyph's own advance ends.
float glyphAdvance(NVGcontext* vg, const std::string& s)
{
    return nvgTextBounds(vg, 0.0f, 0.0f, s.c_str(), s.c_str() + s.size(), nullptr);
}

} // namespace

void specText(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
              NVGcolor color, const char* text, int align, bool once)
{
    if (!vg) return;
    const std::string s = styled(spec, text);
    if (s.empty()) return;
    if (!applyStyle(vg, fonts, spec)) {
        nvgTextLetterSpacing(vg, 0.0f);
        return;
    }
    if (align & (kAlignCenter | kAlignRight)) {
        // The visible width: without the spacing after the last glyph.
        const float w = glyphAdvance(vg, s);
        if (align & kAlignCenter)
            x -= w * 0.5f;
        else
            x -= w;
    }
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgFillColor(vg, color);
    const char* end = s.c_str() + s.size();
    nvgText(vg, x, y, s.c_str(), end);
    if (!once) nvgText(vg, x, y, s.c_str(), end);
    nvgTextLetterSpacing(vg, 0.0f);
}

float specWidth(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, const char* text)
{
    if (!vg) return 0.0f;
    const std::string s = styled(spec, text);
    if (s.empty()) return 0.0f;
    float w = 0.0f;
    if (applyStyle(vg, fonts, spec)) w = glyphAdvance(vg, s) + appliedSpacing(spec);
    nvgTextLetterSpacing(vg, 0.0f);
    return w;
}

float specTextWrapped(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x,
                      float y, float maxWidth, NVGcolor color, const char* text,
                      float lineHeight, bool measureOnly)
{
    std::string rest(text ? text : "");
    y += lineHeight * 0.5f;
    int lines = 0;
    while (!rest.empty()) {
        std::string line = rest;
        std::string carry;
        while (!line.empty() && specWidth(vg, fonts, spec, line.c_str()) > maxWidth) {
            const std::size_t sp = line.rfind(' ');
            if (sp == std::string::npos) break; // one word too wide: it overflows
            std::string tail = line.substr(sp + 1);
            carry = carry.empty() ? std::move(tail) : tail + " " + carry;
            line.erase(sp);
        }
        if (!measureOnly) specText(vg, fonts, spec, x, y, color, line.c_str(), kAlignLeft);
        rest = std::move(carry);
        y += lineHeight;
        ++lines;
    }
    return lineHeight * float(lines);
}

std::string upperAscii(const char* text)
{
    std::string s(text ? text : "");
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = char(c - 0x20);
        } else if (c == 0xC3) {
            if (i + 1 < s.size()) {
                const unsigned char b = static_cast<unsigned char>(s[i + 1]);
                if (b >= 0xA0 && b <= 0xBE && b != 0xB7) s[i + 1] = char(b - 0x20);
            }
            ++i; // the byte after C3 is never a lead byte to look at
        }
    }
    return s;
}

} // namespace duzo
