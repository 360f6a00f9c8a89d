#pragma once
// Text styles of the panel and the font handles they draw with.

#include <cmath>
#include <cstdint>

namespace duzo {

// One text style. Sizes and spacing are in panel design units.
struct TypeSpec {
    float size = 10.0f;        // nominal size; NanoVG draws at size x 1.2
    float tracking = 0.0f;     // letter spacing before rounding (see appliedSpacing)
    bool upper = false;        // upper-case with upperAscii first
    std::uint8_t face = 0;     // 0 medium ("fira"), 1 semi-bold ("fira-b")
    bool mono = false;         // monospaced face ("fira-m"); overrides face
};

// The spacing a style draws with: tracking rounded to the nearest whole unit
// (halves up), 0 when tracking is not positive.
inline float appliedSpacing(const TypeSpec& t)
{
    return t.tracking > 0.0f ? std::floor(t.tracking + 0.5f) : 0.0f;
}

// The panel's named styles.
namespace Type {
inline constexpr TypeSpec wordmark {22.0f, 3.08f, false, 1, false};
inline constexpr TypeSpec byline   {9.0f,  1.44f, true,  0, false};
inline constexpr TypeSpec bandTitle{11.0f, 2.2f,  true,  1, false};
inline constexpr TypeSpec bandSub  {10.5f, 0.63f, false, 0, false};
inline constexpr TypeSpec knobNote {9.5f,  0.38f, false, 0, false};
inline constexpr TypeSpec pmAction {9.0f,  0.9f,  true,  1, false};
inline constexpr TypeSpec knobZone {8.5f,  1.02f, true,  0, false};
inline constexpr TypeSpec chipValue{9.5f,  0.0f,  false, 0, true};
inline constexpr TypeSpec chipName {10.5f, 0.63f, true,  1, false};
inline constexpr TypeSpec infoText {10.5f, 0.0f,  false, 0, false};
inline constexpr TypeSpec railTick {8.0f,  0.0f,  false, 0, true};
} // namespace Type

// NanoVG font handles; -1 where the font could not be created.
struct PanelFonts {
    std::int32_t regular = -1; // "fira"
    std::int32_t bold = -1;    // "fira-b"
    std::int32_t mono = -1;    // "fira-m"
};

// The handle a style draws with: mono, else regular (face 0) or bold; a
// missing face falls back to regular, then to bold. -1 if none exists.
inline std::int32_t fontFor(const PanelFonts& f, const TypeSpec& t)
{
    std::int32_t h = t.mono ? f.mono : (t.face == 0 ? f.regular : f.bold);
    if (h < 0) h = f.regular >= 0 ? f.regular : f.bold;
    return h;
}

} // namespace duzo
