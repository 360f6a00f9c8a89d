#include "ui/type/text.h"

#include <algorithm>
#include <vector>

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

namespace {

// Byte length of the next line of `rest`: rest itself when it fits maxWidth;
// else, trying the breaks at its spaces from the last one backwards, the
// first prefix that fits; else the first word (the whole of rest when it
// has no space). Widths are specWidth's, but one glyph walk gives the width
// of every prefix, so a long paragraph is not measured once per word.
std::size_t lineLength(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                       const std::string& rest, float maxWidth,
                       std::vector<NVGglyphPosition>& glyphs)
{
    const std::string s = styled(spec, rest.c_str()); // same length, same spaces
    if (!vg || !applyStyle(vg, fonts, spec)) {
        // Nothing measures: specWidth is 0 for every prefix.
        if (vg) nvgTextLetterSpacing(vg, 0.0f);
        if (0.0f <= maxWidth) return s.size();
        const std::size_t sp = s.find(' ');
        return sp == std::string::npos ? s.size() : sp;
    }
    const float spacing = appliedSpacing(spec);
    std::size_t len = s.size();
    if (glyphAdvance(vg, s) + spacing > maxWidth) {
        // A prefix's advance is where the glyph after it starts.
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        glyphs.resize(s.size());
        const int n = nvgTextGlyphPositions(vg, 0.0f, 0.0f, s.c_str(), s.c_str() + s.size(),
                                            glyphs.data(), int(glyphs.size()));
        int g = n - 1;
        for (std::size_t sp = s.rfind(' '); sp != std::string::npos;
             sp = sp == 0 ? std::string::npos : s.rfind(' ', sp - 1)) {
            len = sp;
            if (sp == 0) break; // an empty line always fits
            while (g >= 0 && glyphs[std::size_t(g)].str > s.c_str() + sp) --g;
            const float w = g >= 0 && glyphs[std::size_t(g)].str == s.c_str() + sp
                                ? glyphs[std::size_t(g)].x
                                : glyphAdvance(vg, s.substr(0, sp)); // a byte fontstash skipped
            if (w + spacing <= maxWidth) break;
        }
    }
    nvgTextLetterSpacing(vg, 0.0f);
    return len;
}

} // namespace

float specTextWrapped(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x,
                      float y, float maxWidth, NVGcolor color, const char* text,
                      float lineHeight, bool measureOnly)
{
    std::string rest(text ? text : "");
    std::vector<NVGglyphPosition> glyphs;
    y += lineHeight * 0.5f;
    int lines = 0;
    while (!rest.empty()) {
        const std::size_t len = lineLength(vg, fonts, spec, rest, maxWidth, glyphs);
        if (!measureOnly)
            specText(vg, fonts, spec, x, y, color, rest.substr(0, len).c_str(), kAlignLeft);
        // The break consumes one space; spaces at the very end go with it.
        const std::size_t end = rest.find_last_not_of(' ');
        rest = len < rest.size() && end != std::string::npos && end > len
                   ? rest.substr(len + 1, end - len)
                   : std::string();
        y += lineHeight;
        ++lines;
    }
    return lineHeight * float(lines);
}

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The advance without the spacing after the last glyph: where the line ends.
float visibleWidth(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                   const std::string& text)
{
    const std::string s = styled(spec, text.c_str());
    if (s.empty()) return 0.0f;
    float w = 0.0f;
    if (applyStyle(vg, fonts, spec)) w = glyphAdvance(vg, s);
    nvgTextLetterSpacing(vg, 0.0f);
    return w;
}

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first n bytes without trailing spaces, and the ellipsis.
std::string cutAt(const std::string& text, std::size_t n)
{
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n) + kEllipsis;
}

} // namespace

FittedLine fitLine(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                   const char* text, float maxWidth, float minSize)
{
    FittedLine out{spec, std::string(text ? text : "")};
    if (!vg || out.text.empty()) return out;
    if (visibleWidth(vg, fonts, out.spec, out.text) <= maxWidth) return out;

    // A smaller step of the same style first.
    for (float size = spec.size; size > minSize;) {
        size = std::max(size - 0.5f, minSize);
        out.spec.size = size;
        if (visibleWidth(vg, fonts, out.spec, out.text) <= maxWidth) return out;
    }

    // Then the longest prefix, cut between characters, that fits with the
    // ellipsis. Prefix widths grow with their length, so a binary search
    // over the character boundaries finds it.
    std::vector<std::size_t> bounds; // candidate prefix lengths, ascending
    for (std::size_t i = 0; i < out.text.size(); ++i)
        if (!continuationByte(out.text[i])) bounds.push_back(i);
    std::size_t lo = 0, hi = bounds.size(); // bounds[lo - 1] fits; bounds[hi] does not
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (visibleWidth(vg, fonts, out.spec, cutAt(out.text, bounds[mid])) <= maxWidth)
            lo = mid + 1;
        else
            hi = mid;
    }
    out.text = lo > 0 ? cutAt(out.text, bounds[lo - 1]) : std::string();
    return out;
}

void specTextFit(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
                 NVGcolor color, const char* text, int align, float maxWidth, float minSize)
{
    const FittedLine line = fitLine(vg, fonts, spec, text, maxWidth, minSize);
    specText(vg, fonts, line.spec, x, y, color, line.text.c_str(), align);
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
