// The instance list section: heading, group buttons, column heads, rows and
// the scroll bar.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <string>

#include "draw_common.h"
#include "panel_text.h"

namespace liui {

namespace {

using C = PanelState::Ctrl;

// The list's height is exactly kVisibleRows rows: 6 x 24 = 144. Change these together, along with
// the 864 in drawAll, which is 144 x 6.
constexpr float kListX = 12, kListY = 266, kListW = 696, kListH = 144;
constexpr float kRowH = 24;
constexpr int kVisibleRows = 6;

const duzo::TypeSpec kRowLockStyle{8.5f, 0.6f, true, 1, false};
const duzo::TypeSpec kRowModeStyle{9.f, 0.5f, true, 1, false};
const duzo::TypeSpec kRowCaptureStyle{8.5f, 0.9f, true, 1, false};

// Text column of the name cell and the rename field: from x 86, clipped at
// 262 (the field's inner edge is 260).
constexpr float kNameX = 86, kNameW = 176;
constexpr float kFieldTextRight = 258;  // the caret stays left of this

// Stands in for the name cell of the row being edited. Caret and selection are byte offsets into
// editText, turned into x positions by measuring the text before them.
void drawRenameField(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, float y) {
  const std::string& text = s.editText;
  auto prefixWidth = [&](int n) {
    char prefix[64];  // the field holds at most 39 bytes
    // Clamps n to the text and the buffer: a negative offset measures nothing, one past the end
    // measures the whole text. An offset inside a multi-byte UTF-8 character would cut that
    // character, so callers must keep to boundaries.
    const std::size_t len =
        std::min({static_cast<std::size_t>(std::max(n, 0)), text.size(), sizeof prefix - 1});
    std::memcpy(prefix, text.data(), len);
    prefix[len] = '\0';
    return duzo::specWidth(vg, f, duzo::Type::chipName, prefix);
  };
  // A text longer than the field scrolls left just far enough to keep the
  // caret inside it. The renderer keeps no state, so the offset follows
  // from the caret alone.
  const float scroll = std::max(0.f, prefixWidth(s.editCaret) - (kFieldTextRight - kNameX));
  // The visible width is 258 - 86 = 172. A caret 200 into the text gives a scroll of 28, so the
  // text starts at 58 and the caret lands on 58 + 200 = 258.
  const float textX = kNameX - scroll;
  auto xAt = [&](int n) { return textX + prefixWidth(n); };
  fillRound(vg, 82, y + 2, 180, 20, 3, col(13, 17, 21));
  strokeRound(vg, 82, y + 2, 180, 20, 3, col(colour::accent), 1);
  nvgSave(vg);
  // Scrolled text begins left of the field, so it has to be clipped here. Intersecting keeps any
  // clip the caller has already set.
  nvgIntersectScissor(vg, 84, y + 2, 176, 20);
  // Drawn before the text so the letters stay on top; an empty selection draws nothing.
  if (s.editSelTo > s.editSelFrom) {
    const float x0 = xAt(s.editSelFrom);
    fillRect(vg, x0, y + 5, xAt(s.editSelTo) - x0, 14, col(colour::accent, 0.3f));
  }
  duzo::specText(vg, f, duzo::Type::chipName, textX, y + 12, col(colour::ink), text.c_str(), duzo::kAlignLeft,
                 false);
  if (s.caretOn) fillRect(vg, xAt(s.editCaret), y + 6, 1, 12, col(colour::ink));
  nvgRestore(vg);
  if (hits) hits->add(C::NameField, Rect{82, y + 2, 180, 20}, s.editRow);
}

// Holds its text by value, so it can be returned without pointing into a dead buffer.
struct Status {
  char text[32];
  NVGcolor colour;
};

// The order of the tests matters: a running capture comes before an earlier result, so a row being
// captured again shows "listening" rather than "staged". With progress still at 0 it reads
// "waiting for sound".
Status rowStatus(const PanelState::Row& r) {
  Status st{};
  if (r.capture == 1 && r.progress > 0) {
    std::snprintf(st.text, sizeof st.text, "listening %d%%", percentOf(r.progress));
    st.colour = col(colour::amber);
  } else if (r.capture == 1) {
    std::snprintf(st.text, sizeof st.text, "waiting for sound");
    st.colour = col(colour::amber);
  } else if (r.hasResult) {
    std::snprintf(st.text, sizeof st.text, "%s", r.peakHeld ? "staged (peak held)" : "staged");
    st.colour = col(colour::teal);
  } else {
    std::snprintf(st.text, sizeof st.text, "not captured");
    st.colour = col(colour::caption);
  }
  return st;
}

void drawRow(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, int n, int line) {
  const PanelState::Row& r = s.rows[static_cast<std::size_t>(n)];
  const float y = kListY + kRowH * static_cast<float>(line);

  if (r.isThis) {
    fillRound(vg, 12, y + 1, 696, 22, 3, col(26, 31, 34));
    fillRect(vg, 12, y + 4, 2, 16, col(colour::accent));
  } else if (line % 2 == 1) {
    fillRect(vg, 12, y + 1, 696, 22, col(18, 23, 29));
  }

  if (s.editRow == n) {
    drawRenameField(vg, f, s, hits, y);
  } else {
    nvgSave(vg);
    nvgIntersectScissor(vg, kNameX, y, kNameW, 24);
    // A long name ends in an ellipsis inside the cell rather than at the clip.
    duzo::specTextFit(vg, f, duzo::Type::chipName, kNameX, y + 12,
                      r.isThis ? col(colour::ink) : col(colour::muted), r.name.c_str(), duzo::kAlignLeft,
                      kNameW, duzo::Type::chipName.size);
    nvgRestore(vg);
    if (hits) hits->add(C::RowName, Rect{kNameX, y, kNameW, 24}, n);
  }

  drawBtn(vg, f, s, hits, Rect{14, y + 3, 66, 18}, r.locked ? "Locked" : "Lock", C::RowLock,
          r.locked ? kTeal : kNeutral, n, true, kRowLockStyle);
  // Row and segment share one index: segment 1 of row 4 registers as 3 * 4 + 1 = 13, and dividing
  // by 3 gives the row back, with the segment as remainder.
  drawSeg(vg, f, s, hits, Rect{274, y + 3, 78, 18}, kModeShort, 3, r.mode, C::RowMode, 3 * n, kRowModeStyle,
          !r.locked);

  // The bar is capped at its 96 wide track, so progress above 1 can't overrun it; 0.25 fills 24.
  if (r.capture == 1 && r.progress > 0) {
    fillRound(vg, 368, y + 18, 96, 2, 1, col(34, 42, 49));
    fillRound(vg, 368, y + 18, 96 * std::min(r.progress, 1.f), 2, 1, col(colour::amber));
  }
  const Status st = rowStatus(r);
  duzo::specText(vg, f, duzo::Type::knobNote, 368, y + 11, st.colour, st.text, duzo::kAlignLeft, false);

  char heard[32];
  if (r.hasResult) {
    std::snprintf(heard, sizeof heard, "%s%s", kindName(r.heard), r.closeCall ? " ?" : "");
  } else {
    std::snprintf(heard, sizeof heard, "-");
  }
  // Amber marks a result worth a second look: staged as something other than what was heard, or a
  // close call.
  const bool odd = r.hasResult && (r.stagedAs != r.heard || r.closeCall);
  duzo::specText(vg, f, duzo::Type::knobNote, 482, y + 11, odd ? col(colour::amber) : col(colour::muted), heard,
                 duzo::kAlignLeft, false);

  char gain[24];
  if (r.hasResult) {
    // Shows the staged gain and the trim as one sum: -6 dB with a trim of +1.5 reads as -4.5.
    formatSignedGain(gain, sizeof gain, r.gainDb + r.trimDb);
    duzo::specText(vg, f, duzo::Type::chipValue, 598, y + 12, col(colour::teal), gain, duzo::kAlignRight, false);
  } else {
    duzo::specText(vg, f, duzo::Type::chipValue, 598, y + 12, col(colour::caption), "--", duzo::kAlignRight, false);
  }

  const bool listening = r.capture == 1;
  // A locked row can't start a capture, but one already listening can still be cancelled.
  drawBtn(vg, f, s, hits, Rect{634, y + 3, 74, 18}, listening ? "Cancel" : "Capture", C::RowCapture,
          listening ? kRed : kNeutral, n, listening || !r.locked, kRowCaptureStyle);
}

}  // namespace

// Only the background follows `section`; the heading, buttons and rows sit at fixed panel
// coordinates, so another rectangle would move the background alone.
void drawAll(NVGcontext* vg, const duzo::PanelFonts& f, const PanelState& s, HitMap* hits, Rect section) {
  const int count = static_cast<int>(s.rows.size());

  fillRect(vg, section.x, section.y, section.w, section.h, col(colour::section));
  strokeLine(vg, 0, 220.5f, 720, 220.5f, col(colour::rule), 1);

  const char* title = "All instances";
  duzo::specText(vg, f, duzo::Type::bandTitle, 12, 235, col(colour::ink), title, duzo::kAlignLeft, false);
  const float x = 12 + duzo::specWidth(vg, f, duzo::Type::bandTitle, title);
  if (s.shared) {
    char sub[64];
    // The escaped bytes are a UTF-8 em dash. The space after them also ends the last hex escape,
    // which would otherwise swallow a following hex digit.
    std::snprintf(sub, sizeof sub, "  \xE2\x80\x94 %d on this machine", count);
    duzo::specText(vg, f, duzo::Type::bandSub, x, 235, col(colour::caption), sub, duzo::kAlignLeft, false);
  } else {
    duzo::specText(vg, f, duzo::Type::bandSub, x, 235, col(colour::red), "  \xE2\x80\x94 this host keeps instances apart",
                   duzo::kAlignLeft, false);
  }

  bool anyListening = false;
  for (const auto& r : s.rows) anyListening = anyListening || r.capture == 1;
  const duzo::TypeSpec& act = duzo::Type::pmAction;
  // The group buttons belong to no row, so they use index -1, and the hover state must carry -1 to
  // light them up. All four need `shared`.
  drawBtn(vg, f, s, hits, Rect{616, 224, 92, 22}, "Cancel all", C::CancelAll, kRed, -1, s.shared && anyListening,
          act);
  drawBtn(vg, f, s, hits, Rect{516, 224, 92, 22}, s.groupRedo ? "Redo all" : "Revert all", C::RevertAll, kNeutral,
          -1, s.shared && s.groupStaged, act);
  drawBtn(vg, f, s, hits, Rect{416, 224, 92, 22}, "Capture all", C::CaptureAll, kAccent, -1,
          s.shared && s.anyUnlocked, act);
  drawBtn(vg, f, s, hits, Rect{316, 224, 92, 22}, s.anyUnlocked ? "Lock all" : "Unlock all", C::LockAll, kTeal, -1,
          s.shared && count > 0, act);

  const NVGcolor head = col(colour::caption);
  const duzo::TypeSpec& zone = duzo::Type::knobZone;
  duzo::specText(vg, f, zone, 86, 256, head, "Track", duzo::kAlignLeft, false);
  duzo::specText(vg, f, zone, 14, 256, head, "Lock", duzo::kAlignLeft, false);
  duzo::specText(vg, f, zone, 274, 256, head, "Mode", duzo::kAlignLeft, false);
  duzo::specText(vg, f, zone, 368, 256, head, "Status", duzo::kAlignLeft, false);
  duzo::specText(vg, f, zone, 482, 256, head, "Heard", duzo::kAlignLeft, false);
  duzo::specText(vg, f, zone, 598, 256, head, "Gain", duzo::kAlignRight, false);

  // Must be added before the rows: HitMap::at searches from the last entry back, so a row's
  // controls win and the gaps between them still count as the list.
  if (hits) hits->add(C::List, Rect{kListX, kListY, kListW, kListH}, -1);

  // Keeps the last page full: with 10 rows and listTop 7, `first` becomes 4 and rows 4 to 9 are
  // shown. With fewer than six rows it is 0.
  const int first = s.listTop < 0 ? 0 : std::min(s.listTop, std::max(count - kVisibleRows, 0));
  const int last = std::min(first + kVisibleRows, count);
  for (int n = first; n < last; ++n) drawRow(vg, f, s, hits, n, n - first);

  // Drawn only when rows are hidden, which also keeps the divisor below at 1 or more.
  if (count >= kVisibleRows + 1) {
    fillRound(vg, 712, kListY, 3, kListH, 1.5f, col(28, 35, 42));
    // The thumb takes the visible share of the track: 12 rows give 864 / 12 = 72, half of 144. The
    // minimum of 14 applies from 62 rows on.
    const float h = std::max(864.f / static_cast<float>(count), 14.f);
    // The thumb travels only the space it leaves free, so the last page ends flush: with 12 rows
    // and `first` 6, it starts at 266 + 72 = 338 and ends at 410, the list's bottom.
    const float ty = kListY + static_cast<float>(first) * (kListH - h) / static_cast<float>(count - kVisibleRows);
    fillRound(vg, 712, ty, 3, h, 1.5f, col(colour::muted));
  }
}

}  // namespace liui
