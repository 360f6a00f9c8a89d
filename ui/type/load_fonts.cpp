/*
 * Registers three font faces with a NanoVG context and collects their handles. Each face is
 * created independently, so one that fails leaves -1 in its own field and the others still load.
 */
#include "ui/type/fonts.h"

#include <climits>

#include "ui/type/embedded_fonts.h"

namespace liui {

namespace {

int createFont(NVGcontext* vg, const char* name, FontBytes font)
{
    // NanoVG takes the size as an int, so a larger one is refused here, before the cast below
    // could change it.
    if (!vg || !font.data || font.size == 0 || font.size > std::size_t(INT_MAX)) return -1;
    // freeData 0: the bytes are constant and fontstash only reads them.
    const int h = nvgCreateFontMem(vg, name, const_cast<unsigned char*>(font.data),
                                   int(font.size), 0);
    return h >= 0 ? h : -1;
}

} // namespace

duzo::PanelFonts loadFonts(NVGcontext* vg, FontBytes regular, FontBytes bold, FontBytes mono)
{
    duzo::PanelFonts f;
    f.regular = createFont(vg, "fira", regular);
    f.bold = createFont(vg, "fira-b", bold);
    f.mono = createFont(vg, "fira-m", mono);
    return f;
}

duzo::PanelFonts loadFonts(NVGcontext* vg)
{
    return loadFonts(vg,
                     {duzo::kFiraSansCondensedMedium, duzo::kFiraSansCondensedMediumSize},
                     {duzo::kFiraSansCondensedSemiBold, duzo::kFiraSansCondensedSemiBoldSize},
                     {duzo::kFiraMonoMedium, duzo::kFiraMonoMediumSize});
}

} // namespace liui
