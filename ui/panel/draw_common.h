// Shared pieces of the panel's drawing routines: colours, shapes, the
// controls (buttons, segmented switches, knobs, the logo mark) and the list
// section. The panel renderer's own; the tools' pictures draw with its
// shapes and colours too.
#pragma once

#include "nanovg.h"
#include "palette.h"
#include "panel_state.h"
#include "ui/type/text.h"
#include "ui/type/type_styles.h"

namespace liui {

// Button variants of drawBtn.
constexpr int kNeutral = 0;
constexpr int kTeal = 1;
constexpr int kRed = 2;
constexpr int kAccent = 3;


void fillRect(NVGcontext* vg, float x, float y, float w, float h, NVGcolor c);
void fillRound(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c);
void strokeRound(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c, float width);
void strokeLine(NVGcontext* vg, float x0, float y0, float x1, float y1, NVGcolor c, float width);

// A control is hovered when enabled and named by the state's hover fields.
inline bool isHovered(const PanelState& s, PanelState::Ctrl c, int index, bool enabled) {
  return enabled && s.hoverCtrl == c && s.hoverIndex == index;
}

void drawBtn(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect r,
             const char* label, PanelState::Ctrl ctrl, int variant, int index, bool enabled,
             const duzo::TypeSpec& style);

void drawSeg(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect r,
             const char* const* labels, int count, int selected, PanelState::Ctrl ctrl, int indexBase,
             const duzo::TypeSpec& style, bool enabled);

void drawKnob(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, float x, float y,
              int param);

void drawOrvoX(NVGcontext* vg, float x, float y, float size, NVGcolor colour);

// The instance list section with its group buttons.
void drawAll(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect section);

}  // namespace liui
