#include "ui/type/text.h"

#include <algorithm>
#include <cstring>

namespace duzo {

static_assert(kAlignLeft == NVG_ALIGN_LEFT && kAlignCenter == NVG_ALIGN_CENTER &&
                  kAlignRight == NVG_ALIGN_RIGHT,
              "alignment values are NanoVG's horizontal alignment bits");

namespace {

// The panel's lines are short: one is styled, measured and cut in a buffer
// on the stack, so drawing a frame allocates nothing. A longer line is cut
// at a character boundary (it never fits the panel anyway).
constexpr std::size_t kLineBytes = 512;

bool continuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void upperInPlace(char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = char(c - 0x20);
        } else if (c == 0xC3) {
            if (i + 1 < n) {
                const unsigned char b = static_cast<unsigned char>(s[i + 1]);
                if (b >= 0xA0 && b <= 0xBE && b != 0xB7) s[i + 1] = char(b - 0x20);
            }
            ++i; // the byte after C3 is never a lead byte to look at
        }
    }
}

// One line of text in the style's case.
struct Line {
    char bytes[kLineBytes];
    std::size_t size = 0;

    const char* begin() const { return bytes; }
    const char* end() const { return bytes + size; }
    bool empty() const { return size == 0; }
    void assign(const char* text, std::size_t n)
    {
        if (n >= kLineBytes) {
            n = kLineBytes - 1;
            while (n > 0 && continuationByte(text[n])) --n;
        }
        std::memcpy(bytes, text, n);
        size = n;
        bytes[n] = '\0';
    }
};

void styled(Line& out, const TypeSpec& spec, const char* text, std::size_t n)
{
    out.assign(text ? text : "", text ? n : 0);
    if (spec.upper) upperInPlace(out.bytes, out.size);
}

void styled(Line& out, const TypeSpec& spec, const char* text)
{
    styled(out, spec, text, text ? std::strlen(text) : 0);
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
float glyphAdvance(NVGcontext* vg, const char* s, std::size_t n)
{
    return nvgTextBounds(vg, 0.0f, 0.0f, s, s + n, nullptr);
}

// specText of `n` bytes of `text`.
void drawLine(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
              NVGcolor color, const char* text, std::size_t n, int align, bool once)
{
    if (!vg) return;
    Line s;
    styled(s, spec, text, n);
    if (s.empty()) return;
    if (!applyStyle(vg, fonts, spec)) {
        nvgTextLetterSpacing(vg, 0.0f);
        return;
    }
    if (align & (kAlignCenter | kAlignRight)) {
        // The visible width: without the spacing after the last glyph.
        const float w = glyphAdvance(vg, s.begin(), s.size);
        if (align & kAlignCenter)
            x -= w * 0.5f;
        else
            x -= w;
    }
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgFillColor(vg, color);
    nvgText(vg, x, y, s.begin(), s.end());
    if (!once) nvgText(vg, x, y, s.begin(), s.end());
    nvgTextLetterSpacing(vg, 0.0f);
}

} // namespace

void specText(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
              NVGcolor color, const char* text, int align, bool once)
{
    drawLine(vg, fonts, spec, x, y, color, text, text ? std::strlen(text) : 0, align, once);
}

float specWidth(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, const char* text)
{
    if (!vg) return 0.0f;
    Line s;
    styled(s, spec, text);
    if (s.empty()) return 0.0f;
    float w = 0.0f;
    if (applyStyle(vg, fonts, spec)) w = glyphAdvance(vg, s.begin(), s.size) + appliedSpacing(spec);
    nvgTextLetterSpacing(vg, 0.0f);
    return w;
}

namespace {

// The last space of s[0, n) before `before`, or n when there is none.
std::size_t spaceBefore(const char* s, std::size_t before, std::size_t n)
{
    for (std::size_t i = before; i > 0; --i)
        if (s[i - 1] == ' ') return i - 1;
    return n;
}

// Byte length of the next line of `rest` (n bytes): all of it when it fits
// maxWidth; else, trying the breaks at its spaces from the last one
// backwards, the first prefix that fits; else the first word (the whole of
// rest when it has no space). Widths are specWidth's, but one glyph walk
// gives the width of every prefix, so a long paragraph is not measured once
// per word.
std::size_t lineLength(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                       const char* rest, std::size_t n, float maxWidth)
{
    Line s;
    styled(s, spec, rest, n); // same length, same spaces
    if (!vg || !applyStyle(vg, fonts, spec)) {
        // Nothing measures: specWidth is 0 for every prefix.
        if (vg) nvgTextLetterSpacing(vg, 0.0f);
        if (0.0f <= maxWidth) return s.size;
        const char* sp = static_cast<const char*>(std::memchr(s.begin(), ' ', s.size));
        return sp ? std::size_t(sp - s.begin()) : s.size;
    }
    const float spacing = appliedSpacing(spec);
    std::size_t len = s.size;
    if (glyphAdvance(vg, s.begin(), s.size) + spacing > maxWidth) {
        // A prefix's advance is where the glyph after it starts.
        nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        NVGglyphPosition glyphs[kLineBytes];
        const int count = nvgTextGlyphPositions(vg, 0.0f, 0.0f, s.begin(), s.end(), glyphs, int(kLineBytes));
        int g = count - 1;
        for (std::size_t sp = spaceBefore(s.bytes, s.size, s.size); sp != s.size;
             sp = sp == 0 ? s.size : spaceBefore(s.bytes, sp, s.size)) {
            len = sp;
            if (sp == 0) break; // an empty line always fits
            while (g >= 0 && glyphs[g].str > s.begin() + sp) --g;
            const float w = g >= 0 && glyphs[g].str == s.begin() + sp
                                ? glyphs[g].x
                                : glyphAdvance(vg, s.begin(), sp); // a byte fontstash skipped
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
    const char* rest = text ? text : "";
    std::size_t n = std::min(std::strlen(rest), kLineBytes - 1);
    y += lineHeight * 0.5f;
    int lines = 0;
    while (n > 0) {
        const std::size_t len = lineLength(vg, fonts, spec, rest, n, maxWidth);
        if (!measureOnly) drawLine(vg, fonts, spec, x, y, color, rest, len, kAlignLeft, false);
        // The break consumes one space; spaces at the very end go with it.
        std::size_t end = n;
        while (end > 0 && rest[end - 1] == ' ') --end;
        if (len < n && end > len + 1) {
            rest += len + 1;
            n = end - len - 1;
        } else {
            n = 0;
        }
        y += lineHeight;
        ++lines;
    }
    return lineHeight * float(lines);
}

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";

// The advance without the spacing after the last glyph: where the line ends.
float visibleWidth(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, const char* text,
                   std::size_t n)
{
    Line s;
    styled(s, spec, text, n);
    if (s.empty()) return 0.0f;
    float w = 0.0f;
    if (applyStyle(vg, fonts, spec)) w = glyphAdvance(vg, s.begin(), s.size);
    nvgTextLetterSpacing(vg, 0.0f);
    return w;
}

// The first n bytes of `text` without trailing spaces, and the ellipsis.
void cutAt(Line& out, const char* text, std::size_t n)
{
    while (n > 0 && text[n - 1] == ' ') --n;
    n = std::min(n, kLineBytes - sizeof kEllipsis);
    std::memcpy(out.bytes, text, n);
    std::memcpy(out.bytes + n, kEllipsis, sizeof kEllipsis);
    out.size = n + sizeof kEllipsis - 1;
}

// fitLine into `out` and `style` (which holds the given style on entry).
void fitInto(NVGcontext* vg, const PanelFonts& fonts, TypeSpec& style, Line& out, const char* text,
             float maxWidth, float minSize)
{
    out.assign(text ? text : "", text ? std::strlen(text) : 0);
    if (!vg || out.empty()) return;
    if (visibleWidth(vg, fonts, style, out.begin(), out.size) <= maxWidth) return;

    // A smaller step of the same style first.
    for (float size = style.size; size > minSize;) {
        size = std::max(size - 0.5f, minSize);
        style.size = size;
        if (visibleWidth(vg, fonts, style, out.begin(), out.size) <= maxWidth) return;
    }

    // Then the longest prefix, cut between characters, that fits with the
    // ellipsis. Prefix widths grow with their length, so a binary search
    // over the character boundaries finds it.
    std::size_t bounds[kLineBytes]; // candidate prefix lengths, ascending
    std::size_t count = 0;
    for (std::size_t i = 0; i < out.size; ++i)
        if (!continuationByte(out.bytes[i])) bounds[count++] = i;
    std::size_t lo = 0, hi = count; // bounds[lo - 1] fits; bounds[hi] does not
    Line cut;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        cutAt(cut, out.bytes, bounds[mid]);
        if (visibleWidth(vg, fonts, style, cut.begin(), cut.size) <= maxWidth)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0) {
        cutAt(cut, out.bytes, bounds[lo - 1]);
        out = cut;
    } else {
        out.assign("", 0);
    }
}

} // namespace

FittedLine fitLine(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec,
                   const char* text, float maxWidth, float minSize)
{
    FittedLine out{spec, {}};
    Line line;
    fitInto(vg, fonts, out.spec, line, text, maxWidth, minSize);
    out.text.assign(line.begin(), line.size);
    return out;
}

void specTextFit(NVGcontext* vg, const PanelFonts& fonts, const TypeSpec& spec, float x, float y,
                 NVGcolor color, const char* text, int align, float maxWidth, float minSize)
{
    TypeSpec fitted = spec;
    Line line;
    fitInto(vg, fonts, fitted, line, text, maxWidth, minSize);
    drawLine(vg, fonts, fitted, x, y, color, line.begin(), line.size, align, false);
}

std::string upperAscii(const char* text)
{
    std::string s(text ? text : "");
    upperInPlace(s.data(), s.size());
    return s;
}

} // namespace duzo
