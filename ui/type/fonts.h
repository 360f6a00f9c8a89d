#pragma once
// Registers the embedded panel fonts with a NanoVG context.

#include <cstddef>

#include "nanovg.h"
#include "ui/type/type_styles.h"

namespace liui {

// Bytes of one TrueType font; they must outlive the NanoVG context.
struct FontBytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// Creates "fira", "fira-b" and "fira-m" (in that order) from the embedded
// fonts. The handles stay valid for the life of the context. A font NanoVG
// cannot create keeps -1; text styles then fall back (duzo::fontFor).
duzo::PanelFonts loadFonts(NVGcontext* vg);

// The same from given bytes (tests, or other faces).
duzo::PanelFonts loadFonts(NVGcontext* vg, FontBytes regular, FontBytes bold, FontBytes mono);

} // namespace liui
