// Header, this-track band and footer; the list section is list_draw.cpp.
#include "panel_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "draw_common.h"
#include "panel_text.h"

namespace liui {

namespace {

using C = PanelState::Ctrl;

// These three specs belong to this panel alone; the other texts take theirs from duzo::Type.
const duzo::TypeSpec kCaptureLabel{17.f, 2.4f, true, 1, false};
const duzo::TypeSpec kModeStyle{8.5f, 0.45f, true, 1, false};
const duzo::TypeSpec kBigValue{30.f, 0.f, false, 0, true};
// Smallest steps a fitted text may take: the staged gain stays a headline;
// the info line stays at the size of the other notes.
constexpr float kBigValueMinSize = 20.f;
constexpr float kInfoMinSize = 9.5f;
// Right edge of the readout's texts (its area is 238..434, the divider 443)
// and the space kept between a fitted text and its neighbour.
constexpr float kReadoutRight = 434.f;
constexpr float kTextGap = 8.f;

const char* const kReadoutText =
    "Press Capture and play the part. The plugin listens to a few seconds of sound, tells percussive from "
    "sustained, and sets one gain so the next plugin gets the level it was made for.";

// The header registers no clickable region, so it takes no HitMap. The text at its right edge is
// chosen from the track's capture state first and its stored result second.
void drawHeader(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s) {
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 720, 44);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, 44, col(23, 29, 35), col(18, 23, 28)));
  nvgFill(vg);
  strokeLine(vg, 0, 43.5f, 720, 43.5f, col(colour::rule), 1);

  fillRound(vg, 12, 7, 30, 30, 6, col(colour::accent));
  drawOrvoX(vg, 16, 11, 22, col(colour::accent));

  const duzo::TypeSpec& wm = duzo::Type::wordmark;
  // The wordmark is drawn as three runs so that the middle one can have its own colour. Each run
  // starts at the measured end of the one before plus 2 units, so x has to be advanced in drawing
  // order.
  float x = 53;
  duzo::specText(vg, f, wm, x, 17, col(colour::ink), "LEVELS", duzo::kAlignLeft, false);
  x += duzo::specWidth(vg, f, wm, "LEVELS") + 2;
  duzo::specText(vg, f, wm, x, 17, col(colour::accent), "IN", duzo::kAlignLeft, false);
  x += duzo::specWidth(vg, f, wm, "IN") + 2;
  duzo::specText(vg, f, wm, x, 17, col(colour::ink), "LINE", duzo::kAlignLeft, false);

  duzo::specText(vg, f, duzo::Type::byline, 53, 33, col(colour::caption), "Orvo-Audio  \xC2\xB7  free",
                 duzo::kAlignLeft, false);

  char status[96];
  NVGcolor c;
  // A running capture is tested before hasResult, so a repeated capture shows its progress instead
  // of the earlier gain. Progress at or below 0 counts as still waiting.
  if (s.self.capture == 1 && s.self.progress <= 0) {
    std::snprintf(status, sizeof status, "WAITING FOR SOUND");
    c = col(colour::amber);
  } else if (s.self.capture == 1) {
    std::snprintf(status, sizeof status, "LISTENING  %d%%", percentOf(s.self.progress));
    c = col(colour::amber);
  } else if (s.self.hasResult) {
    char gain[24];
    // The header gives the sum of gain and trim, while the readout shows them apart: a gain of 6.0
    // with a trim of -1.5 reads "STAGED  +4.5 dB" here.
    formatSignedGain(gain, sizeof gain, s.self.gainDb + s.self.trimDb);
    std::snprintf(status, sizeof status, "STAGED  %s", gain);
    c = col(colour::teal);
  } else {
    std::snprintf(status, sizeof status, "NOT CAPTURED YET");
    c = col(colour::caption);
  }
  duzo::specText(vg, f, duzo::Type::railTick, 708, 22, c, status, duzo::kAlignRight, false);
}

void drawCaptureButton(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits) {
  const bool listening = s.self.capture == 1;
  // A locked track shows no hover effect, in keeping with the click region left out at the end of
  // this function.
  const bool hovered = s.hoverCtrl == C::Capture && !s.self.locked;
  fillRound(vg, 12, 74, 204, 58, 6, listening ? col(36, 28, 18) : hovered ? col(44, 29, 18) : col(34, 24, 16));
  if (listening && s.self.progress > 0) {
    // The progress bar lies over the button's base and under its border and texts. Progress 0.5
    // gives a bar 102 units wide; values above 1 are held at the full 204 so it cannot run past
    // the button.
    fillRound(vg, 12, 74, std::min(s.self.progress, 1.f) * 204, 58, 6, col(colour::amber, 0.22f));
  }
  // Locked wins over listening for the border and the label colour, whereas the fill and the
  // wording still follow the capture.
  const NVGcolor border = s.self.locked ? col(colour::rule) : listening ? col(colour::amber) : col(colour::accent);
  strokeRound(vg, 12, 74, 204, 58, 6, border, hovered ? 2.f : 1.4f);

  const char* label = listening ? (s.self.progress > 0 ? "LISTENING" : "WAITING") : "CAPTURE";
  const NVGcolor lc = s.self.locked ? col(colour::caption) : listening ? col(colour::amber) : col(colour::accent);
  duzo::specText(vg, f, kCaptureLabel, 114, 93.98f, lc, label, duzo::kAlignCenter, false);

  const char* second = listening ? (s.self.progress > 0 ? "click to cancel" : "play something - click to cancel")
                                 : (s.self.hasResult ? "listen again" : "press, then play");
  duzo::specText(vg, f, duzo::Type::knobNote, 114, 117.5f, col(colour::muted), second, duzo::kAlignCenter, false);

  // Without a region HitMap::at finds no Capture control here, which is how a locked track refuses
  // the click.
  if (hits && !s.self.locked) hits->add(C::Capture, Rect{12, 74, 204, 58}, -1);
}

// Has two layouts: a placeholder with instructions before the first result, and the table of
// measured values after it. Captions start at x 238 and values at x 308, both given as fixed
// positions.
void drawReadout(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits) {
  const NVGcolor caption = col(colour::caption);
  const NVGcolor primary = col(colour::ink);
  const duzo::TypeSpec& zone = duzo::Type::knobZone;
  const duzo::TypeSpec& value = duzo::Type::chipValue;

  duzo::specText(vg, f, zone, 238, 80, caption, "Gain staged", duzo::kAlignLeft, false);
  if (!s.self.hasResult) {
    duzo::specText(vg, f, kBigValue, 238, 104, col(colour::caption), "--", duzo::kAlignLeft, false);
    // The wrap width of 196 is the readout's full width, from 238 to 434.
    duzo::specTextWrapped(vg, f, duzo::Type::knobNote, 238, 126, 196, col(colour::muted), kReadoutText, 12, false);
  } else {
    char buf[64];
    const duzo::TypeSpec& note = duzo::Type::knobNote;
    char trim[40] = "";
    // The limit matches the one in formatSignedGain, so a trim that would print as "+0.0 dB" is
    // left out. The empty string then serves below as the sign that there is no note.
    if (std::fabs(s.self.trimDb) >= 0.05f) {
      char gain[24];
      formatSignedGain(gain, sizeof gain, s.self.trimDb);
      std::snprintf(trim, sizeof trim, "trim %s", gain);
    }
    // The staged gain takes the readout's width, less the trim note's when
    // there is one: two-digit values step down to keep clear of the note.
    const float gainRight =
        trim[0] ? 430 - (duzo::specWidth(vg, f, note, trim) - duzo::appliedSpacing(note)) - kTextGap : kReadoutRight;
    formatSignedGain(buf, sizeof buf, s.self.gainDb);
    // Without a trim note the gain may use 434 - 238 = 196 units. With a note that takes up 60
    // units the right limit is 430 - 60 - 8 = 362, which leaves 124.
    duzo::specTextFit(vg, f, kBigValue, 238, 104, col(colour::teal), buf, duzo::kAlignLeft, gainRight - 238,
                      kBigValueMinSize);
    if (trim[0]) duzo::specText(vg, f, note, 430, 108, col(colour::muted), trim, duzo::kAlignRight, false);

    duzo::specText(vg, f, zone, 238, 132, caption, "Measured", duzo::kAlignLeft, false);
    std::snprintf(buf, sizeof buf, "%.1f dB RMS", static_cast<double>(s.self.rmsDb));
    duzo::specText(vg, f, value, 308, 132, primary, buf, duzo::kAlignLeft, false);

    duzo::specText(vg, f, zone, 238, 148, caption, "Peak", duzo::kAlignLeft, false);
    std::snprintf(buf, sizeof buf, "%.1f dBFS", static_cast<double>(s.self.peakDb));
    duzo::specText(vg, f, value, 308, 148, primary, buf, duzo::kAlignLeft, false);

    // The kind heard; a close call and a forced mode go on a line of their
    // own under it, whole, and the target and the ceiling note move down.
    const bool forced = s.self.stagedAs != s.self.heard;
    // This is the same condition under which heardNote writes something, so the extra line is
    // never reserved for an empty text. Keep the two in step.
    const bool odd = forced || s.self.closeCall;
    duzo::specText(vg, f, zone, 238, 164, caption, "Heard", duzo::kAlignLeft, false);
    duzo::specText(vg, f, value, 308, 164, odd ? col(colour::amber) : primary, kindName(s.self.heard), duzo::kAlignLeft,
                   false);
    // Baseline positions for the plain case. The extra note at y 176 needs room between Heard at
    // 164 and Target, so Target moves from 180 to 190 and the ceiling note from 196 to 204.
    float targetY = 180, heldY = 196;
    if (odd) {
      char why[64];
      heardNote(why, sizeof why, s);
      // The note starts in the value column, so it has 434 - 308 = 126 units, and its size may go
      // down to that of railTick.
      duzo::specTextFit(vg, f, note, 308, 176, col(colour::amber), why, duzo::kAlignLeft, kReadoutRight - 308,
                        duzo::Type::railTick.size);
      targetY = 190;
      heldY = 204;
    }

    duzo::specText(vg, f, zone, 238, targetY, caption, "Target", duzo::kAlignLeft, false);
    std::snprintf(buf, sizeof buf, "%.1f dB RMS", static_cast<double>(s.self.targetDb));
    duzo::specText(vg, f, value, 308, targetY, primary, buf, duzo::kAlignLeft, false);

    if (s.self.peakHeld) {
      duzo::specText(vg, f, duzo::Type::railTick, 238, heldY, col(colour::red), "HELD BACK BY THE PEAK CEILING",
                     duzo::kAlignLeft, false);
    }
  }
  // Registered with or without a result and also on a locked track, unlike the capture button.
  if (hits) hits->add(C::Readout, Rect{238, 74, 196, 120}, -1);
}

// Draws the area from y 44 to 220: background first, then title, controls, readout and knobs on
// top of it. The helpers receive the same HitMap, so the order of the calls here is also the order
// of registration.
void drawBand(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits) {
  fillRect(vg, 0, 44, 720, 176, col(22, 29, 35));
  fillRect(vg, 0, 44, 720, 2, col(colour::accent));
  // A glow below the accent line, fading from 12 percent opacity at y 44 to nothing at y 70.
  nvgBeginPath(vg);
  nvgRect(vg, 0, 44, 720, 26);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 44, 0, 70, col(colour::accent, 0.12f), col(colour::accent, 0.f)));
  nvgFill(vg);

  const char* title = "This track";
  duzo::specText(vg, f, duzo::Type::bandTitle, 12, 57, col(colour::accent), title, duzo::kAlignLeft, false);
  // The track name continues right where the title ends, so its start and the width left for it
  // depend on the measured title.
  const float x = 12 + duzo::specWidth(vg, f, duzo::Type::bandTitle, title);
  char sub[160];
  // The prefix takes 6 bytes (two spaces, a three-byte dash and a space), so at most 153 bytes of
  // the name fit in the buffer; snprintf drops the rest before the text is fitted.
  std::snprintf(sub, sizeof sub, "  \xE2\x80\x94 %s", s.self.name.c_str());
  // A long host name ends in an ellipsis short of the Lock button.
  duzo::specTextFit(vg, f, duzo::Type::bandSub, x, 57, col(colour::caption), sub, duzo::kAlignLeft,
                    616 - kTextGap - x, duzo::Type::bandSub.size);

  drawCaptureButton(vg, f, s, hits);
  // The names are indexed by vuvir::Mode, so s.self.mode lines up with them directly; the 3 has to
  // agree with the length of kModeNames.
  drawSeg(vg, f, s, hits, Rect{12, 142, 204, 24}, kModeNames, 3, s.self.mode, C::Mode, 0, kModeStyle, !s.self.locked);
  // Revert needs both an unlocked track and something to go back to.
  drawBtn(vg, f, s, hits, Rect{12, 174, 80, 22}, "Revert", C::Revert, kNeutral, -1, !s.self.locked && s.self.canRevert,
          duzo::Type::pmAction);
  // Passes true where the mode switch and Revert pass the lock state: this button has to keep
  // working on a locked track, as it is the way to unlock it.
  drawBtn(vg, f, s, hits, Rect{616, 50, 92, 18}, s.self.locked ? "Unlock" : "Lock", C::Lock, s.self.locked ? kTeal : kNeutral,
          -1, true, duzo::Type::pmAction);

  fillRect(vg, 227, 74, 1, 120, col(colour::rule));
  drawReadout(vg, f, s, hits);
  fillRect(vg, 443, 74, 1, 120, col(colour::rule));

  // The last argument is the parameter index, in the order of kParamLabels. Knobs stand 98 units
  // apart; the second row holds two and is shifted by half a step, 49, to sit centred under the
  // three above.
  drawKnob(vg, f, s, hits, 452, 74, 0);
  drawKnob(vg, f, s, hits, 550, 74, 1);
  drawKnob(vg, f, s, hits, 648, 74, 2);
  drawKnob(vg, f, s, hits, 501, 148, 3);
  drawKnob(vg, f, s, hits, 599, 148, 4);
}

void drawFooter(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits) {
  fillRect(vg, 0, 414, 720, 26, col(10, 12, 15));
  strokeLine(vg, 0, 414.5f, 720, 414.5f, col(colour::rule), 1);

  // The save and restore pair confines the scissor to the hint. Without the restore the product
  // name and the resize grip would be clipped too, since the scissor ends at x 588.
  nvgSave(vg);
  nvgIntersectScissor(vg, 12, 414, 576, 26);
  // Hints are fitted to the clip, not cut by it: glyph advances are rounded
  // to whole pixels, so a hint that just fits at one window size may not at
  // another. The scissor stays as the last guard.
  duzo::specTextFit(vg, f, duzo::Type::infoText, 12, 427, col(colour::muted), s.info.c_str(), duzo::kAlignLeft,
                    576, kInfoMinSize);
  nvgRestore(vg);

  duzo::specText(vg, f, duzo::Type::railTick, 688, 427, col(colour::caption), s.product.c_str(), duzo::kAlignRight, false);

  const bool hovered = s.hoverCtrl == C::Resize;
  // Both diagonal lines of the grip go into one path, so a single stroke call gives them the same
  // colour and width.
  nvgBeginPath(vg);
  nvgMoveTo(vg, 717, 428);
  nvgLineTo(vg, 708, 437);
  nvgMoveTo(vg, 717, 433);
  nvgLineTo(vg, 713, 437);
  nvgStrokeColor(vg, hovered ? col(colour::ink) : col(colour::caption));
  nvgStrokeWidth(vg, hovered ? 2.2f : 1.4f);
  nvgStroke(vg);

  // The region is the whole 16 x 16 corner of the panel, larger than the drawn lines, which makes
  // the grip easier to catch.
  if (hits) hits->add(C::Resize, Rect{704, 424, 16, 16}, -1);
}

}  // namespace

// The sections tile the height without gaps: header 0 to 44, band to 220, list to 414, footer to
// 440. Changing one height means moving its neighbours. The map is cleared first so that no region
// of an earlier frame survives, and since later regions win in HitMap::at, the footer's take
// precedence over the list's and the band's.
void drawPanel(NVGcontext* vg, const duzo::PanelFonts& fonts, const PanelState& s, HitMap* hits) {
  if (hits) hits->clear();
  fillRect(vg, 0, 0, 720, 440, col(colour::backdrop));
  drawHeader(vg, fonts, s);
  drawBand(vg, fonts, s, hits);
  drawAll(vg, fonts, s, hits, Rect{0, 220, 720, 194});
  drawFooter(vg, fonts, s, hits);
}

}  // namespace liui
