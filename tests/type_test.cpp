#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ui/render/offscreen.h"
#include "ui/type/fonts.h"
#include "ui/type/text.h"

namespace {

using duzo::TypeSpec;
using Pixels = std::vector<std::uint8_t>;

constexpr int kW = 420;
constexpr int kH = 120;

// Ink boundaries of everything that differs from the black background.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1; // inclusive; -1 when blank
    long sum = 0;                                     // total coverage
    bool blank() const { return left < 0; }
};

Ink inkOf(const Pixels& px, int x0 = 0, int x1 = kW, int y0 = 0, int y1 = kH)
{
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &px[(std::size_t(y) * kW + std::size_t(x)) * 4];
            const int v = p[0] + p[1] + p[2];
            if (v < 60) continue; // anti-aliasing fringe below a quarter of white
            ink.sum += v;
            if (ink.blank() || x < ink.left) ink.left = x;
            if (x > ink.right) ink.right = x;
            if (ink.top < 0) ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

class TypeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        off = new liui::Offscreen;
        ASSERT_TRUE(off->create(kW, kH)) << off->error();
        fonts = liui::loadFonts(off->vg());
    }
    static void TearDownTestSuite()
    {
        delete off;
        off = nullptr;
    }

    // Draws with fn between the frame's begin and end; returns the pixels.
    static Pixels render(const std::function<void(NVGcontext*)>& fn)
    {
        off->beginFrame(nvgRGB(0, 0, 0));
        fn(off->vg());
        off->endFrame();
        Pixels px;
        EXPECT_TRUE(off->readRGBA(px));
        return px;
    }
    static Pixels text(const TypeSpec& spec, float x, float y, const char* s, int align,
                       const duzo::PanelFonts& f, bool once = false)
    {
        return render([&](NVGcontext* vg) {
            duzo::specText(vg, f, spec, x, y, nvgRGB(255, 255, 255), s, align, once);
        });
    }
    static Pixels text(const TypeSpec& spec, float x, float y, const char* s, int align = duzo::kAlignLeft)
    {
        return text(spec, x, y, s, align, fonts);
    }
    static float width(const TypeSpec& spec, const char* s)
    {
        return duzo::specWidth(off->vg(), fonts, spec, s);
    }

    static inline liui::Offscreen* off = nullptr;
    static inline duzo::PanelFonts fonts;
};

TypeSpec untracked(TypeSpec t)
{
    t.tracking = 0;
    return t;
}

TEST(UpperAscii, MapsAsciiAndLatin1LowerCaseOnly)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Orvo-Audio  \xC2\xB7  free", "ORVO-AUDIO  \xC2\xB7  FREE"}, // middle dot and double spaces kept
        {"caf\xC3\xA9 \xC3\xA0 la", "CAF\xC3\x89 \xC3\x80 LA"},       // é à -> É À
        {"\xC3\xB7\xC3\xBF", "\xC3\xB7\xC3\xBF"},                     // ÷ ÿ unchanged
        {"\xC3\xBE\xC3\x9F", "\xC3\x9E\xC3\x9F"},                     // þ -> Þ, ß stays
        {"az{|}~@[`09", "AZ{|}~@[`09"},
        {"\xC5\x93x", "\xC5\x93X"},                                   // other lead bytes untouched
        {"end\xC3", "END\xC3"},                                       // truncated sequence
        {"\xC3" "a", "\xC3" "a"},                                     // byte after C3 is skipped
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string got = duzo::upperAscii(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_EQ(got.size(), std::strlen(c.in));
    }
    EXPECT_EQ(duzo::upperAscii(nullptr), "");
}

TEST(TypeStyles, AppliedSpacingRoundsTrackingHalvesUp)
{
    struct Case { float tracking; float applied; };
    const Case cases[] = {{0.38f, 0}, {0.63f, 1}, {3.08f, 3}, {0.5f, 1}, {1.44f, 1},
                          {2.2f, 2},  {2.4f, 2},  {0, 0},     {-1.7f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(duzo::appliedSpacing({10, c.tracking, false, 0, false}), c.applied) << c.tracking;
    EXPECT_EQ(duzo::appliedSpacing(duzo::Type::knobNote), 0);
    EXPECT_EQ(duzo::appliedSpacing(duzo::Type::bandSub), 1);
    EXPECT_EQ(duzo::appliedSpacing(duzo::Type::wordmark), 3);
}

TEST(TypeStyles, FontSelectionFallsBackToRegularThenBold)
{
    const TypeSpec medium{10, 0, false, 0, false}, semi{10, 0, false, 1, false},
        mono{10, 0, false, 1, true};
    struct Case { duzo::PanelFonts f; int medium, semi, mono; };
    const Case cases[] = {
        {{0, 1, 2}, 0, 1, 2},
        {{0, -1, -1}, 0, 0, 0},
        {{-1, 1, -1}, 1, 1, 1},
        {{-1, -1, 2}, -1, -1, 2},
        {{-1, -1, -1}, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(duzo::fontFor(c.f, medium), c.medium);
        EXPECT_EQ(duzo::fontFor(c.f, semi), c.semi);
        EXPECT_EQ(duzo::fontFor(c.f, mono), c.mono);
    }
}

TEST_F(TypeTest, LoadsTheThreeEmbeddedFontsUnderTheirNames)
{
    ASSERT_GE(fonts.regular, 0);
    ASSERT_GE(fonts.bold, 0);
    ASSERT_GE(fonts.mono, 0);
    EXPECT_EQ(nvgFindFont(off->vg(), "fira"), fonts.regular);
    EXPECT_EQ(nvgFindFont(off->vg(), "fira-b"), fonts.bold);
    EXPECT_EQ(nvgFindFont(off->vg(), "fira-m"), fonts.mono);
    const duzo::PanelFonts none = liui::loadFonts(nullptr);
    EXPECT_EQ(none.regular, -1);
    EXPECT_EQ(none.bold, -1);
    EXPECT_EQ(none.mono, -1);
}

TEST_F(TypeTest, DrawsAtSizeTimesOnePointTwo)
{
    // Fira's caps are 689/1000 of the em; NanoVG's size is ascender minus
    // descender (1.2 em), so size 20 draws 24 px and a 13.8 px tall "H".
    const Ink ink = inkOf(text({20, 0, false, 0, false}, 10, 60, "H"));
    ASSERT_FALSE(ink.blank());
    const int h = ink.bottom - ink.top + 1;
    EXPECT_GE(h, 13);
    EXPECT_LE(h, 15);
}

TEST_F(TypeTest, AppliedSpacingWidensEachGapByWholeUnits)
{
    const char* s = "HAMBURG";
    const int n = int(std::strlen(s));
    struct Case { TypeSpec spec; int spacing; };
    const Case cases[] = {{duzo::Type::knobNote, 0}, {duzo::Type::bandSub, 1}, {duzo::Type::wordmark, 3}};
    for (const Case& c : cases) {
        // specWidth counts the spacing after every character, the last included.
        EXPECT_FLOAT_EQ(width(c.spec, s) - width(untracked(c.spec), s), float(n * c.spacing))
            << c.spec.tracking;
        // Drawn, only the n - 1 gaps between glyphs grow.
        const Ink a = inkOf(text(c.spec, 10, 60, s)), b = inkOf(text(untracked(c.spec), 10, 60, s));
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right - b.right, (n - 1) * c.spacing) << c.spec.tracking;
    }
}

TEST_F(TypeTest, RightAlignedTextEndsAtXWithoutTrailingSpacing)
{
    const float x = 300;
    const TypeSpec spaced = duzo::Type::wordmark; // spacing 3
    const Ink a = inkOf(text(spaced, x, 60, "LEVEL", duzo::kAlignRight));
    const Ink b = inkOf(text(untracked(spaced), x, 60, "LEVEL", duzo::kAlignRight));
    ASSERT_FALSE(a.blank());
    EXPECT_EQ(a.right, b.right); // the last glyph lands at the same place
    EXPECT_LT(a.right, int(x));
    EXPECT_GE(a.right, int(x) - 4); // only the L's right side bearing is left

    // Right and centre alignment are left alignment shifted by the visible
    // width: specWidth less the trailing spacing.
    for (const char* s : {"LEVEL", "Percussive", "trim +2.5 dB"}) {
        for (const TypeSpec& t : {duzo::Type::wordmark, duzo::Type::pmAction, duzo::Type::knobNote}) {
            const float visible = width(t, s) - duzo::appliedSpacing(t);
            EXPECT_EQ(text(t, x, 60, s, duzo::kAlignRight), text(t, x - visible, 60, s)) << s;
            EXPECT_EQ(text(t, 200, 60, s, duzo::kAlignCenter), text(t, 200 - visible / 2, 60, s)) << s;
            // The centre bit wins over the right bit.
            EXPECT_EQ(text(t, 200, 60, s, duzo::kAlignCenter | duzo::kAlignRight),
                      text(t, 200, 60, s, duzo::kAlignCenter)) << s;
        }
    }
}

TEST_F(TypeTest, UpperStylesMeasureAndDrawUpperCase)
{
    const TypeSpec lower{11, 2.2f, false, 1, false};
    EXPECT_FLOAT_EQ(width(duzo::Type::bandTitle, "This track"), width(lower, "THIS TRACK"));
    EXPECT_EQ(text(duzo::Type::bandTitle, 10, 60, "This track"), text(lower, 10, 60, "THIS TRACK"));
}

TEST_F(TypeTest, EmptyOrNullTextDrawsNothingAndMeasuresZero)
{
    const Pixels blank = render([](NVGcontext*) {});
    EXPECT_EQ(text(duzo::Type::infoText, 10, 60, nullptr), blank);
    EXPECT_EQ(text(duzo::Type::infoText, 10, 60, "", duzo::kAlignRight), blank);
    EXPECT_EQ(width(duzo::Type::wordmark, nullptr), 0.0f);
    EXPECT_EQ(width(duzo::Type::wordmark, ""), 0.0f);
    EXPECT_EQ(duzo::specTextWrapped(off->vg(), fonts, duzo::Type::knobNote, 0, 0, 100,
                                    nvgRGB(255, 255, 255), nullptr, 12, false), 0.0f);
}

TEST_F(TypeTest, KernedPairsMeasureNarrowerThanTheirLetters)
{
    // Fontstash rounds each pair's kerning to whole pixels (towards zero
    // after adding 0.5), so it shows from about 1.5 px: a large size.
    for (const TypeSpec& t : {TypeSpec{30, 0, false, 0, false}, TypeSpec{30, 0, false, 1, false}}) {
        for (const char* pair : {"To", "LT", "Ya"}) {
            const char a[2] = {pair[0], 0}, b[2] = {pair[1], 0};
            EXPECT_LT(width(t, pair), width(t, a) + width(t, b)) << pair << " face " << int(t.face);
        }
    }
    // The monospaced face has no kerning.
    const TypeSpec mono{30, 0, false, 0, true};
    EXPECT_FLOAT_EQ(width(mono, "To"), width(mono, "T") + width(mono, "o"));
}

TEST_F(TypeTest, FontsThatFailToLoadFallBackToMediumThenSemiBold)
{
    // Bytes that are no TrueType font: NanoVG refuses them.
    static const unsigned char junk[256] = {};
    const liui::FontBytes bad{junk, sizeof junk};
    const liui::FontBytes medium{nullptr, 0}; // absent
    // A separate context, so the shared one keeps its good fonts.
    liui::Offscreen own;
    ASSERT_TRUE(own.create(kW, kH)) << own.error();
    const duzo::PanelFonts good = liui::loadFonts(own.vg());
    ASSERT_GE(good.regular, 0);

    auto draw = [&](const duzo::PanelFonts& f, const TypeSpec& t) {
        own.beginFrame(nvgRGB(0, 0, 0));
        duzo::specText(own.vg(), f, t, 10, 60, nvgRGB(255, 255, 255), "Target -18.0", duzo::kAlignLeft);
        own.endFrame();
        Pixels px;
        EXPECT_TRUE(own.readRGBA(px));
        return px;
    };
    const TypeSpec regular{14, 0, false, 0, false}, semi{14, 0, false, 1, false},
        mono{14, 0, false, 0, true};
    const Pixels asRegular = draw(good, regular), asSemi = draw(good, semi);
    ASSERT_NE(asRegular, asSemi);
    ASSERT_NE(asRegular, draw(good, mono));

    // Only the medium face loaded: semi-bold and mono text use it.
    duzo::PanelFonts onlyMedium = liui::loadFonts(own.vg(), {nullptr, 0}, bad, bad);
    EXPECT_EQ(onlyMedium.bold, -1);
    EXPECT_EQ(onlyMedium.mono, -1);
    onlyMedium.regular = good.regular;
    EXPECT_EQ(draw(onlyMedium, semi), asRegular);
    EXPECT_EQ(draw(onlyMedium, mono), asRegular);

    // No medium face: everything falls back to semi-bold.
    duzo::PanelFonts onlySemi = liui::loadFonts(own.vg(), medium, bad, bad);
    EXPECT_EQ(onlySemi.regular, -1);
    onlySemi.bold = good.bold;
    EXPECT_EQ(draw(onlySemi, regular), asSemi);
    EXPECT_EQ(draw(onlySemi, mono), asSemi);

    // No font at all: nothing is drawn and nothing measures.
    const duzo::PanelFonts none;
    EXPECT_TRUE(inkOf(draw(none, regular)).blank());
    EXPECT_EQ(duzo::specWidth(own.vg(), none, regular, "Target"), 0.0f);
}

TEST_F(TypeTest, WrappedTextHeights)
{
    const TypeSpec t = duzo::Type::knobNote;
    const NVGcolor white = nvgRGB(255, 255, 255);
    const float lh = 14, x = 10, y = 20;
    auto wrapped = [&](const char* s, float maxW, bool measureOnly, float* height) {
        return render([&](NVGcontext* vg) {
            *height = duzo::specTextWrapped(vg, fonts, t, x, y, maxW, white, s, lh, measureOnly);
        });
    };
    float h = 0;

    // One word wider than the limit: one line, overflowing.
    const Pixels one = wrapped("Unbreakablelongword", 30, false, &h);
    EXPECT_EQ(h, lh);
    Ink ink = inkOf(one);
    EXPECT_GT(ink.right, int(x + 30));
    EXPECT_LT(ink.bottom, int(y + lh));

    // Three lines: each in its band, the first centred on y + lh / 2.
    const char* para = "press then play the part and listen";
    const float maxW = width(t, "press then play") + 1;
    ASSERT_LT(maxW, width(t, "press then play the"));
    const Pixels three = wrapped(para, maxW, false, &h);
    EXPECT_EQ(h, 3 * lh);
    for (int line = 0; line < 3; ++line) {
        const Ink band = inkOf(three, 0, kW, int(y + line * lh), int(y + (line + 1) * lh));
        ASSERT_FALSE(band.blank()) << line;
        EXPECT_LE(band.right, int(x + maxW)) << line;
    }
    EXPECT_TRUE(inkOf(three, 0, kW, int(y + 3 * lh), kH).blank());
    // The first line alone, drawn by specText at its middle, matches.
    const Pixels first = text(t, x, y + lh / 2, "press then play");
    EXPECT_EQ(inkOf(three, 0, kW, 0, int(y + lh)).sum, inkOf(first).sum);

    // Measure only: nothing drawn, same height.
    float measured = 0;
    const Pixels none = wrapped(para, maxW, true, &measured);
    EXPECT_EQ(measured, h);
    EXPECT_TRUE(inkOf(none).blank());

    // A leading space before an over-long word gives an empty first line.
    const Pixels lead = wrapped(" Unbreakablelongword", 30, false, &h);
    EXPECT_EQ(h, 2 * lh);
    EXPECT_TRUE(inkOf(lead, 0, kW, 0, int(y + lh)).blank());
    EXPECT_FALSE(inkOf(lead, 0, kW, int(y + lh), int(y + 2 * lh)).blank());
}

// The line breaking rule stated word by word: shorten the line at its last
// space until it fits, carrying the cut words to the next line.
float wrapWordByWord(NVGcontext* vg, const duzo::PanelFonts& f, const TypeSpec& t, float x, float y,
                     float maxW, NVGcolor c, const std::string& text, float lh)
{
    std::string rest = text;
    y += lh / 2;
    int lines = 0;
    while (!rest.empty()) {
        std::string line = rest, carry;
        while (!line.empty() && duzo::specWidth(vg, f, t, line.c_str()) > maxW) {
            const std::size_t sp = line.rfind(' ');
            if (sp == std::string::npos) break;
            const std::string tail = line.substr(sp + 1);
            carry = carry.empty() ? tail : tail + " " + carry;
            line.erase(sp);
        }
        duzo::specText(vg, f, t, x, y, c, line.c_str(), duzo::kAlignLeft);
        rest = carry;
        y += lh;
        ++lines;
    }
    return lh * float(lines);
}

TEST_F(TypeTest, WrappingBreaksWhereShorteningWordByWordWould)
{
    const NVGcolor white = nvgRGB(255, 255, 255);
    const char* texts[] = {
        "Press Capture and play the part. The plugin listens to a few seconds of sound, tells "
        "percussive from sustained, and sets one gain so the next plugin gets the level.",
        "two  spaces   and more    here",
        "ends in spaces x  ",
        " leading space then words",
        "Unbreakablelongword then short",
        "caf\xC3\xA9 \xC3\xA0 la carte, d\xC3\xA9j\xC3\xA0 vu",
    };
    for (const TypeSpec& t : {duzo::Type::knobNote, duzo::Type::chipName}) {
        for (const char* text : texts) {
            // Widths around every break, and exactly at each prefix's width.
            std::vector<float> widths = {-5, 0, 1, 40, 400};
            const std::string s = text;
            for (std::size_t sp = s.find(' '); sp != std::string::npos; sp = s.find(' ', sp + 1)) {
                const float w = width(t, s.substr(0, sp).c_str());
                widths.insert(widths.end(), {w, w - 0.25f});
            }
            for (float maxW : widths) {
                float got = 0, want = 0;
                const Pixels a = render([&](NVGcontext* vg) {
                    got = duzo::specTextWrapped(vg, fonts, t, 4, 0, maxW, white, text, 11, false);
                });
                const Pixels b = render([&](NVGcontext* vg) {
                    want = wrapWordByWord(vg, fonts, t, 4, 0, maxW, white, s, 11);
                });
                EXPECT_EQ(got, want) << text << " at " << maxW;
                EXPECT_TRUE(a == b) << text << " at " << maxW;
            }
        }
    }
    // Without a context nothing is measured or drawn: one line per break.
    EXPECT_EQ(duzo::specTextWrapped(nullptr, fonts, duzo::Type::knobNote, 0, 0, -1, white,
                                    "a b c", 10, false), 30.0f);
    EXPECT_EQ(duzo::specTextWrapped(nullptr, fonts, duzo::Type::knobNote, 0, 0, 100, white,
                                    "a b c", 10, false), 10.0f);
}

// True when s is well-formed UTF-8 (no sequence cut short or split).
bool wellFormedUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

const std::string kEllipsis = "\xE2\x80\xA6";

TEST_F(TypeTest, FitLineStepsTheSizeDownThenEndsInAnEllipsis)
{
    auto visible = [&](const TypeSpec& t, const std::string& s) {
        return s.empty() ? 0.0f : width(t, s.c_str()) - duzo::appliedSpacing(t);
    };
    auto fit = [&](const TypeSpec& t, const char* s, float maxW, float minSize) {
        return duzo::fitLine(off->vg(), fonts, t, s, maxW, minSize);
    };
    const TypeSpec note = duzo::Type::knobNote, name = duzo::Type::chipName;
    const std::string text = "Sustained  (set: Percussive)";
    const float full = visible(note, text);

    // Fits: unchanged, also exactly at its width.
    for (float maxW : {full, full + 30}) {
        const duzo::FittedLine same = fit(note, text.c_str(), maxW, 6);
        EXPECT_EQ(same.text, text);
        EXPECT_EQ(same.spec.size, note.size);
    }

    // A little too wide: the largest half-size step that fits, same style.
    const duzo::FittedLine smaller = fit(note, text.c_str(), full - 6, 6);
    EXPECT_EQ(smaller.text, text);
    EXPECT_LT(smaller.spec.size, note.size);
    EXPECT_EQ(std::fmod(note.size - smaller.spec.size, 0.5f), 0.0f);
    EXPECT_LE(visible(smaller.spec, text), full - 6);
    TypeSpec larger = smaller.spec;
    larger.size += 0.5f;
    EXPECT_GT(visible(larger, text), full - 6);
    EXPECT_EQ(smaller.spec.tracking, note.tracking);
    EXPECT_EQ(smaller.spec.face, note.face);
    EXPECT_EQ(smaller.spec.mono, note.mono);

    // Too wide even at the smallest size: that size, the longest prefix that
    // fits with the ellipsis, trailing spaces dropped before it.
    const float maxW = visible(note, "Sustained  (se" + kEllipsis);
    const duzo::FittedLine cut = fit(note, text.c_str(), maxW, note.size);
    EXPECT_EQ(cut.spec.size, note.size);
    EXPECT_EQ(cut.text, "Sustained  (se" + kEllipsis);
    EXPECT_EQ(fit(note, text.c_str(), visible(note, "Sustained" + kEllipsis), note.size).text,
              "Sustained" + kEllipsis);
    const duzo::FittedLine floor = fit(note, text.c_str(), maxW, 8.2f);
    EXPECT_EQ(floor.spec.size, 8.2f);  // steps stop at the floor, not below it
    EXPECT_LE(visible(floor.spec, floor.text), maxW);

    // Cut between characters, never inside one, in upper-cased styles too;
    // every result fits, and one more character would not.
    const std::string utf8 = "\xC3\x9C" "berl\xC3\xA4nge \xE2\x80\x94 d\xC3\xA9j\xC3\xA0 vu Spur";
    for (float w = 4; w < visible(name, utf8) + 2; w += 1.5f) {
        const duzo::FittedLine line = fit(name, utf8.c_str(), w, name.size);
        EXPECT_TRUE(wellFormedUtf8(line.text)) << w;
        EXPECT_LE(visible(name, line.text), w) << w;
        if (line.text == utf8 || line.text.empty()) continue;
        ASSERT_GE(line.text.size(), kEllipsis.size());
        const std::string kept = line.text.substr(0, line.text.size() - kEllipsis.size());
        ASSERT_EQ(utf8.compare(0, kept.size(), kept), 0) << w;
        // The prefix through the next character that is not a space.
        std::size_t next = kept.size();
        while (next < utf8.size() && utf8[next] == ' ') ++next;
        ++next;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
        if (next < utf8.size()) {
            EXPECT_GT(visible(name, utf8.substr(0, next) + kEllipsis), w) << w;
        }
    }

    // Not even the ellipsis fits: nothing. Empty and null stay empty.
    EXPECT_EQ(fit(note, text.c_str(), visible(note, kEllipsis) - 0.5f, note.size).text, "");
    EXPECT_EQ(fit(note, text.c_str(), visible(note, kEllipsis), note.size).text, kEllipsis);
    EXPECT_EQ(fit(note, nullptr, 10, 6).text, "");
    EXPECT_EQ(fit(note, "", -1, 6).text, "");

    // specTextFit draws exactly the fitted line.
    const NVGcolor white = nvgRGB(255, 255, 255);
    EXPECT_EQ(render([&](NVGcontext* vg) {
                  duzo::specTextFit(vg, fonts, note, 10, 60, white, text.c_str(), duzo::kAlignLeft, maxW, 8);
              }),
              render([&](NVGcontext* vg) {
                  const duzo::FittedLine l = duzo::fitLine(vg, fonts, note, text.c_str(), maxW, 8);
                  duzo::specText(vg, fonts, l.spec, 10, 60, white, l.text.c_str(), duzo::kAlignLeft);
              }));
}

TEST_F(TypeTest, FitLineMeasuresAtThePixelSizeItDraws)
{
    // Glyph advances are rounded to whole pixels at the drawn size, so a
    // line's width in design units depends on the scale: one that fits at x1
    // may not at x0.7. Fitted under the scale it is drawn with, its ink stays
    // inside the width at every scale.
    const TypeSpec info = duzo::Type::infoText;
    const char* hint = "Seconds of SOUND to listen to. Silence pauses the clock.";
    const float x = 4;
    const float maxW = width(info, hint) - duzo::appliedSpacing(info);  // its width at x1
    bool differs = false;
    for (float scale : {0.7f, 0.75f, 1.0f, 1.1f}) {
        const Pixels px = render([&](NVGcontext* vg) {
            nvgScale(vg, scale, scale);
            const duzo::FittedLine l = duzo::fitLine(vg, fonts, info, hint, maxW, 6);
            differs = differs || l.spec.size != info.size;
            duzo::specText(vg, fonts, l.spec, x, 20, nvgRGB(255, 255, 255), l.text.c_str(), duzo::kAlignLeft);
        });
        const Ink ink = inkOf(px);
        ASSERT_FALSE(ink.blank()) << scale;
        EXPECT_LT(ink.right, int(std::ceil((x + maxW) * scale))) << scale;
    }
    EXPECT_TRUE(differs);  // some scale needed a smaller step
}

TEST_F(TypeTest, DrawsTwiceForHeavierEdgesAndRepeatsExactly)
{
    const Pixels twice = text(duzo::Type::knobNote, 10, 60, "listen again", duzo::kAlignLeft, fonts);
    const Pixels once = text(duzo::Type::knobNote, 10, 60, "listen again", duzo::kAlignLeft, fonts, true);
    EXPECT_GT(inkOf(twice).sum, inkOf(once).sum);
    EXPECT_EQ(inkOf(twice).left, inkOf(once).left);
    EXPECT_EQ(text(duzo::Type::knobNote, 10, 60, "listen again"), twice);
}

} // namespace
