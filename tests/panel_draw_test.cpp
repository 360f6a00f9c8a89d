// The drawn panel: hit maps for states that cover the registration rules,
// and real pixels from an offscreen GL context at known coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hints.h"
#include "panel_image.h"
#include "panel_state.h"
#include "panel_text.h"
#include "ui/type/text.h"
#include "vuvir/shm/listing.h"

using liui::HitMap;
using liui::PanelState;
using C = PanelState::Ctrl;

namespace {

// One GL context for the whole suite: creating it is the slow part.
liui::PanelImage& image() {
  static liui::PanelImage img;
  return img;
}

struct Rgb {
  int r, g, b;
};

std::vector<std::uint8_t> render(const PanelState& s, HitMap* hits = nullptr, float scale = 1) {
  std::vector<std::uint8_t> rgba;
  EXPECT_TRUE(image().render(s, scale, hits, rgba)) << image().error();
  return rgba;
}

Rgb px(const std::vector<std::uint8_t>& rgba, int x, int y, int width = 720) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 4) {
  if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

// Pixels in a rectangle close to a colour: shows whether a text in that
// colour was drawn there.
int countNear(const std::vector<std::uint8_t>& rgba, int x0, int y0, int x1, int y1, Rgb c, int tol = 20) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += near(px(rgba, x, y), c, tol) ? 1 : 0;
  return n;
}

std::string line(const liui::Hit& h) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s %d %g %g %g %g", liui::ctrlName(h.ctrl), h.index, h.rect.x, h.rect.y,
                h.rect.w, h.rect.h);
  return buf;
}

std::vector<std::string> lines(const HitMap& m) {
  std::vector<std::string> out;
  for (const auto& h : m.hits) out.push_back(line(h));
  return out;
}

bool registered(const HitMap& m, C c, int index) {
  for (const auto& h : m.hits)
    if (h.ctrl == c && h.index == index) return true;
  return false;
}

HitMap hitsOf(const PanelState& s) {
  HitMap m;
  render(s, &m);
  return m;
}

PanelState::Row row(const char* name, bool isThis = false) {
  PanelState::Row r;
  r.name = name;
  r.isThis = isThis;
  return r;
}

PanelState sharedWithRows(int count) {
  PanelState s;
  s.shared = true;
  s.anyUnlocked = true;
  for (int i = 0; i < count; ++i) s.rows.push_back(row(("Track " + std::to_string(i + 1)).c_str(), i == 0));
  return s;
}

// Colours of the design.
const Rgb kTeal{63, 184, 160}, kTrack{42, 50, 58}, kAmber{232, 163, 61}, kOrange{249, 115, 22};

}  // namespace

TEST(PanelHits, FreshStateRegistersThisTrackOnly) {
  HitMap m = hitsOf(PanelState{});
  const std::vector<std::string> want = {
      "Capture -1 12 74 204 58", "Mode 0 12 142 68 24",    "Mode 1 80 142 68 24",   "Mode 2 148 142 68 24",
      "Lock -1 616 50 92 18",    "Readout -1 238 74 196 120", "Knob 0 452 74 60 66", "Knob 1 550 74 60 66",
      "Knob 2 648 74 60 66",     "Knob 3 501 148 60 66",  "Knob 4 599 148 60 66",  "List -1 12 266 696 144",
      "Resize -1 704 424 16 16",
  };
  EXPECT_EQ(lines(m), want);
  for (const auto& h : m.hits) EXPECT_EQ(h.knob, h.ctrl == C::Knob);
}

TEST(PanelHits, RegistrationFollowsTheState) {
  struct Case {
    const char* what;
    PanelState state;
    std::vector<std::pair<C, int>> present;
    std::vector<std::pair<C, int>> absent;
  };
  std::vector<Case> cases;
  {
    PanelState s = sharedWithRows(2);
    s.self.locked = s.rows[0].locked = true;
    s.self.canRevert = true;
    cases.push_back({"locked", s, {{C::Lock, -1}, {C::Readout, -1}, {C::RowLock, 0}, {C::RowName, 0}},
                     {{C::Capture, -1}, {C::Mode, 0}, {C::Mode, 1}, {C::Mode, 2}, {C::Revert, -1},
                      {C::RowMode, 0}, {C::RowCapture, 0}}});
  }
  {
    PanelState s = sharedWithRows(1);
    s.shared = false;
    s.groupStaged = true;
    s.rows[0].capture = 1;
    cases.push_back({"shared false, one row",
                     s,
                     {{C::RowName, 0}, {C::RowLock, 0}, {C::RowMode, 0}, {C::RowMode, 2}, {C::RowCapture, 0}},
                     {{C::CancelAll, -1}, {C::RevertAll, -1}, {C::CaptureAll, -1}, {C::LockAll, -1}}});
  }
  {
    PanelState s = sharedWithRows(3);
    s.self.canRevert = true;
    s.groupStaged = true;
    s.rows[2].capture = 1;
    cases.push_back({"shared with a listening row", s,
                     {{C::Revert, -1}, {C::CancelAll, -1}, {C::RevertAll, -1}, {C::CaptureAll, -1},
                      {C::LockAll, -1}}, {}});
  }
  {
    PanelState s = sharedWithRows(7);
    s.listTop = 1;
    cases.push_back({"seven rows scrolled by one", s, {{C::RowName, 1}, {C::RowName, 6}, {C::RowMode, 20}},
                     {{C::RowName, 0}, {C::RowLock, 0}, {C::RowMode, 2}, {C::CancelAll, -1}, {C::RevertAll, -1}}});
  }
  {
    PanelState s = sharedWithRows(7);
    s.listTop = 99;  // beyond the end: the last six
    cases.push_back({"listTop past the end", s, {{C::RowName, 1}, {C::RowName, 6}}, {{C::RowName, 0}}});
    s.listTop = -3;  // before the start: the first six
    cases.push_back({"negative listTop", s, {{C::RowName, 0}, {C::RowName, 5}}, {{C::RowName, 6}}});
  }
  {
    PanelState s = sharedWithRows(3);
    s.editRow = 2;
    s.editText = "Bass";
    s.editCaret = 4;
    cases.push_back({"rename open", s, {{C::NameField, 2}, {C::RowName, 1}, {C::RowLock, 2}}, {{C::RowName, 2}}});
  }
  {
    PanelState s = sharedWithRows(2);
    s.rows[1].locked = true;
    s.rows[1].capture = 1;
    cases.push_back({"listening locked row", s, {{C::RowCapture, 1}, {C::RowLock, 1}},
                     {{C::RowMode, 3}, {C::RowMode, 4}, {C::RowMode, 5}}});
    s.rows[1].capture = 0;
    cases.push_back({"idle locked row", s, {{C::RowLock, 1}, {C::RowCapture, 0}}, {{C::RowCapture, 1}}});
  }

  for (const auto& c : cases) {
    HitMap m = hitsOf(c.state);
    for (auto [ctrl, index] : c.present)
      EXPECT_TRUE(registered(m, ctrl, index)) << c.what << ": missing " << liui::ctrlName(ctrl) << " " << index;
    for (auto [ctrl, index] : c.absent)
      EXPECT_FALSE(registered(m, ctrl, index)) << c.what << ": unexpected " << liui::ctrlName(ctrl) << " " << index;
  }
}

TEST(PanelHits, ListRowsAndGroupButtonsInDrawingOrder) {
  PanelState s = sharedWithRows(7);
  s.groupStaged = true;
  s.rows[3].capture = 1;
  s.editRow = 1;
  s.listTop = 1;
  HitMap m = hitsOf(s);
  std::vector<std::string> got = lines(m);
  // Group buttons come after the knobs, the List area before the rows, and
  // each row registers name (or field), lock, the three mode segments and
  // capture; the resize grip comes last.
  const std::vector<std::string> want = {
      "CancelAll -1 616 224 92 22", "RevertAll -1 516 224 92 22", "CaptureAll -1 416 224 92 22",
      "LockAll -1 316 224 92 22",   "List -1 12 266 696 144",     "NameField 1 82 268 180 20",
      "RowLock 1 14 269 66 18",     "RowMode 3 274 269 26 18",    "RowMode 4 300 269 26 18",
      "RowMode 5 326 269 26 18",    "RowCapture 1 634 269 74 18", "RowName 2 86 290 176 24",
  };
  auto first = std::find(got.begin(), got.end(), want[0]);
  ASSERT_NE(first, got.end());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(want.size())), want);
  EXPECT_EQ(got.back(), "Resize -1 704 424 16 16");

  // The rename field is found over the List area; an empty list spot is List.
  EXPECT_EQ(m.at(100, 275).ctrl, C::NameField);
  EXPECT_EQ(m.at(200, 400).ctrl, C::RowName);
  EXPECT_EQ(m.at(620, 300).ctrl, C::List);
}

TEST(PanelPixels, FillsAndBorders) {
  PanelState fresh;
  auto a = render(fresh);
  EXPECT_TRUE(near(px(a, 300, 0), {23, 29, 35}));      // header gradient top
  EXPECT_TRUE(near(px(a, 300, 44), kOrange));           // band accent line
  EXPECT_TRUE(near(px(a, 300, 205), {22, 29, 35}));     // this-track band
  EXPECT_TRUE(near(px(a, 700, 255), {16, 20, 26}));     // list section
  EXPECT_TRUE(near(px(a, 300, 418), {10, 12, 15}));     // footer
  EXPECT_TRUE(near(px(a, 14, 9), kOrange));             // logo tile
  EXPECT_TRUE(near(px(a, 30, 80), {34, 24, 16}));       // capture button, idle
  EXPECT_TRUE(near(px(a, 18, 148), {35, 51, 49}));      // selected mode segment (Auto)
  EXPECT_TRUE(near(px(a, 88, 148), {18, 23, 28}));      // unselected segment
  EXPECT_TRUE(near(px(a, 227, 150), {26, 32, 39}));     // divider
  // "NOT CAPTURED YET" in grey at the right of the header; with shared
  // false the list heading carries the red warning.
  EXPECT_GT(countNear(a, 600, 16, 708, 28, {95, 102, 96}), 20);
  EXPECT_GT(countNear(a, 100, 228, 320, 242, {201, 80, 63}), 20);

  PanelState hovered;
  hovered.hoverCtrl = C::Capture;
  EXPECT_TRUE(near(px(render(hovered), 30, 80), {44, 29, 18}));
  hovered.self.locked = true;  // a locked capture button is never hovered
  EXPECT_TRUE(near(px(render(hovered), 30, 80), {34, 24, 16}));

  // Capture button border at its left edge (x 12, width 2 when hovered, so
  // pixel 11 is fully covered): orange, amber while listening, dark grey
  // when locked (1.4 wide and never hovered, so blended with the band).
  struct Border {
    const char* what;
    bool listening, locked;
    Rgb want;
    int tol;
  };
  const Border borders[] = {
      {"idle", false, false, kOrange, 6},
      {"listening", true, false, kAmber, 6},
      {"locked", false, true, {25, 31, 38}, 8},
  };
  for (const auto& bd : borders) {
    PanelState s;
    s.hoverCtrl = C::Capture;
    s.self.capture = bd.listening ? 1 : 0;
    s.self.locked = bd.locked;
    EXPECT_TRUE(near(px(render(s), 11, 103), bd.want, bd.tol)) << bd.what;
  }

  PanelState shared = sharedWithRows(3);
  auto b = render(shared);
  EXPECT_EQ(countNear(b, 100, 228, 320, 242, {201, 80, 63}), 0);
  EXPECT_TRUE(near(px(b, 12, 278), kOrange));           // this instance's row marker
  EXPECT_TRUE(near(px(b, 615, 270), {26, 31, 34}));      // this instance's row
  EXPECT_TRUE(near(px(b, 615, 294), {18, 23, 29}));      // odd line
  EXPECT_TRUE(near(px(b, 615, 318), {16, 20, 26}));      // even line
}

TEST(PanelPixels, CaptureProgress) {
  struct Case {
    float progress;
    Rgb left, right;  // at x 30 and x 205, y 80
  };
  const Rgb idle{36, 28, 18}, filled{79, 58, 27};  // amber at 0.22 over the listening fill
  const Case cases[] = {{0.f, idle, idle}, {0.5f, filled, idle}, {1.7f, filled, filled}};
  for (const auto& c : cases) {
    PanelState s;
    s.self.capture = 1;
    s.self.progress = c.progress;
    auto a = render(s);
    EXPECT_TRUE(near(px(a, 30, 80), c.left)) << c.progress;
    EXPECT_TRUE(near(px(a, 205, 80), c.right)) << c.progress;
    // Nothing spills past the button.
    EXPECT_TRUE(near(px(a, 221, 80), {22, 29, 35})) << c.progress;
  }

  // A row's progress bar: amber share of (368, y + 18, 96, 2).
  PanelState s = sharedWithRows(1);
  s.rows[0].capture = 1;
  s.rows[0].progress = 0.5f;
  auto a = render(s);
  EXPECT_TRUE(near(px(a, 380, 284), kAmber));
  EXPECT_TRUE(near(px(a, 450, 284), {34, 42, 49}));
}

TEST(PanelPixels, ScrollThumb) {
  const Rgb track{28, 35, 42}, thumb{139, 138, 128};
  PanelState s = sharedWithRows(7);
  auto top = render(s);
  EXPECT_TRUE(near(px(top, 713, 267), thumb));
  EXPECT_TRUE(near(px(top, 713, 388), thumb));   // thumb ends at 266 + 864/7 = 389.43
  EXPECT_TRUE(near(px(top, 713, 395), track));
  s.listTop = 1;  // thumb moves to 286.57 .. 410
  auto down = render(s);
  EXPECT_TRUE(near(px(down, 713, 285), track));
  EXPECT_TRUE(near(px(down, 713, 288), thumb));
  EXPECT_TRUE(near(px(down, 713, 408), thumb));

  auto six = render(sharedWithRows(6));  // no scroll bar
  EXPECT_TRUE(near(px(six, 713, 300), {16, 20, 26}));
}

TEST(PanelPixels, KnobArcs) {
  // Samples on the track radius, at angles in degrees (0 along +x, clockwise
  // on screen), each true where the value arc should cover it.
  struct Sample {
    float deg;
    bool teal;
  };
  struct Case {
    int param;
    float v;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {0, 0.f, {{-200, true}, {-110, true}, {-70, false}, {20, false}}},
      {0, 0.25f, {{-135, true}, {-105, true}, {-180, false}, {-60, false}}},
      {0, 0.5f, {{-110, false}, {-70, false}, {-200, false}, {20, false}}},
      {0, 0.75f, {{-75, true}, {-45, true}, {-110, false}, {0, false}}},
      {0, 1.f, {{-70, true}, {20, true}, {-110, false}, {-200, false}}},
      {1, 0.f, {{-200, false}, {-90, false}, {20, false}}},
      {1, 0.25f, {{-200, true}, {-175, true}, {-130, false}, {0, false}}},
      {1, 0.5f, {{-200, true}, {-110, true}, {-70, false}, {20, false}}},
      {1, 0.75f, {{-200, true}, {-45, true}, {-5, false}, {20, false}}},
      {1, 1.f, {{-205, true}, {-90, true}, {25, true}}},
  };
  const float cells[5][2] = {{452, 74}, {550, 74}, {648, 74}, {501, 148}, {599, 148}};
  for (const auto& c : cases) {
    PanelState s;
    s.knobNorm[c.param] = c.v;
    auto a = render(s);
    const float cx = cells[c.param][0] + 30, cy = cells[c.param][1] + 32, r = 357.f / 22.f;
    for (const auto& smp : c.samples) {
      const float rad = smp.deg * 3.14159265f / 180.f;
      const int x = static_cast<int>(std::floor(cx + r * std::cos(rad)));
      const int y = static_cast<int>(std::floor(cy + r * std::sin(rad)));
      EXPECT_TRUE(near(px(a, x, y), smp.teal ? kTeal : kTrack, 12))
          << "param " << c.param << " v " << c.v << " at " << smp.deg << " degrees";
    }
  }
  // Out of range is drawn at the nearest end.
  PanelState over, one;
  over.knobNorm[2] = 7.f;
  one.knobNorm[2] = 1.f;
  EXPECT_EQ(render(over), render(one));
}

TEST(PanelPixels, NullHitMapAndRepeatsDrawTheSame) {
  PanelState s = sharedWithRows(8);
  s.rows[2].capture = 1;
  s.rows[2].progress = 0.3f;
  s.editRow = 4;
  s.editText = "Lead vox";
  s.editSelFrom = 1;
  s.editSelTo = 4;
  s.hoverCtrl = C::RowMode;
  s.hoverIndex = 4;
  HitMap m;
  m.add(C::List, {0, 0, 1, 1}, 7);  // emptied by the frame
  auto withHits = render(s, &m);
  EXPECT_FALSE(registered(m, C::List, 7));
  EXPECT_EQ(m.hits.back().ctrl, C::Resize);
  auto without = render(s, nullptr);
  EXPECT_EQ(withHits, without);
  EXPECT_EQ(render(s, nullptr), without);
}

TEST(PanelPixels, RenameSelectionFollowsUpperCasedWidths) {
  PanelState s = sharedWithRows(2);
  s.editRow = 0;
  s.editText = "aaaaaa";  // drawn as "AAAAAA", wider than the lower-case text
  s.editSelFrom = 0;
  s.editSelTo = 6;
  s.caretOn = false;
  auto a = render(s);
  const float end =
      86.f + duzo::specWidth(image().offscreen().vg(), image().fonts(), duzo::Type::chipName, "AAAAAA");
  duzo::TypeSpec asTyped = duzo::Type::chipName;
  asTyped.upper = false;
  const float lower = 86.f + duzo::specWidth(image().offscreen().vg(), image().fonts(), asTyped, "aaaaaa");
  ASSERT_GT(end - lower, 4.f);  // the check below tells the two apart
  const Rgb selection{84, 46, 21}, field{13, 17, 21};
  const int y = 272;  // inside the selection (y + 5 .. y + 19), above the capitals
  EXPECT_TRUE(near(px(a, 88, y), selection));
  EXPECT_TRUE(near(px(a, static_cast<int>(std::floor(end)) - 2, y), selection));
  EXPECT_TRUE(near(px(a, static_cast<int>(std::ceil(end)) + 2, y), field));
}

// Texts that could outgrow their place in the fixed layout: each is fitted
// (a smaller step of its style, then an ellipsis) or scrolled, at every
// window scale, because glyph advances are rounded to whole pixels at the
// drawn size and so a text's width in design units changes with the scale.
namespace {

const float kScales[] = {0.7f, 0.75f, 1.f, 1.1f, 1.5f};

// One rendered frame, read in design units.
struct Shot {
  std::vector<std::uint8_t> rgba;
  float scale;
  int width;

  Shot(const PanelState& s, float sc) : rgba(render(s, nullptr, sc)), scale(sc), width(image().width()) {}
  Shot(std::vector<std::uint8_t> px, float sc, int w) : rgba(std::move(px)), scale(sc), width(w) {}
  int pxOf(float design) const { return static_cast<int>(std::floor(design * scale)); }
  Rgb at(int x, int y) const { return px(rgba, x, y, width); }
  // Pixel columns [x0, x1) and rows [y0, y1) given in design units, where
  // pred holds.
  template <typename Pred>
  std::vector<int> columns(float x0, float x1, float y0, float y1, Pred pred) const {
    std::vector<int> out;
    for (int x = pxOf(x0); x < pxOf(x1); ++x)
      for (int y = pxOf(y0); y < pxOf(y1); ++y)
        if (pred(at(x, y))) {
          out.push_back(x);
          break;
        }
    return out;
  }
  // True when the region (design units) is the same pixel for pixel.
  bool sameRegion(const Shot& o, float x0, float x1, float y0, float y1) const {
    for (int y = pxOf(y0); y < pxOf(y1); ++y)
      for (int x = pxOf(x0); x < pxOf(x1); ++x) {
        const Rgb a = at(x, y), b = o.at(x, y);
        if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
      }
    return true;
  }
};

// One line alone on a plain fill, fitted into maxW as the panel fits it and
// drawn without a clip, on a surface of the panel's size at the scale. A
// clipped text in the panel differs from it where the clip cut a letter.
Shot alone(float scale, Rgb fill, const duzo::TypeSpec& t, float x, float y, Rgb c, const std::string& text,
           float maxW, float minSize, std::string* fitted) {
  liui::Offscreen& off = image().offscreen();
  EXPECT_TRUE(image().prepare(scale)) << image().error();
  off.beginFrame(nvgRGB(fill.r, fill.g, fill.b));
  nvgScale(off.vg(), scale, scale);
  const duzo::FittedLine line = duzo::fitLine(off.vg(), image().fonts(), t, text.c_str(), maxW, minSize);
  duzo::specText(off.vg(), image().fonts(), line.spec, x, y, nvgRGB(c.r, c.g, c.b), line.text.c_str(),
                 duzo::kAlignLeft);
  off.endFrame();
  std::vector<std::uint8_t> rgba;
  EXPECT_TRUE(off.readRGBA(rgba));
  if (fitted) *fitted = line.text;
  return Shot(std::move(rgba), scale, off.width());
}

// Teal and grey ink on the panel's dark fills.
bool tealInk(Rgb c) { return c.g - c.r > 30; }
bool greyInk(Rgb c) { return c.r > 50 && std::abs(c.r - c.g) < 16; }

PanelState staged() {
  PanelState s;
  s.self.hasResult = true;
  s.self.heard = s.self.stagedAs = 2;
  s.self.rmsDb = -24.5f;
  s.self.peakDb = -9.8f;
  s.self.targetDb = -18.f;
  s.self.gainDb = 6.5f;
  return s;
}

}  // namespace

// A forced mode and a close call: the kind heard stays on the Heard line and
// the rest goes whole on the line under it ("close call  (set: ...)") at
// every scale from 0.7 to 2; nothing spills right of the readout.
TEST(PanelFit, TheHeardLineShowsEveryFactWhole) {
  struct Case {
    int heard, stagedAs;
    bool closeCall;
    const char* note;
  };
  const Case cases[] = {{2, 1, false, "(set: Percussive)"},
                        {1, 2, false, "(set: Sustained)"},
                        {1, 2, true, "close call  (set: Sustained)"},
                        {2, 1, true, "close call  (set: Percussive)"},
                        {1, 1, true, "close call"}};
  const PanelState plain = staged();  // "Sustained"
  for (float scale : {0.7f, 1.f, 1.4f, 2.f}) {
    const Shot ref(plain, scale);
    for (const auto& c : cases) {
      PanelState s = staged();
      s.self.heard = c.heard;
      s.self.stagedAs = c.stagedAs;
      s.self.closeCall = c.closeCall;
      char note[64];
      liui::heardNote(note, sizeof note, s);
      EXPECT_STREQ(note, c.note);
      std::string fitted;
      alone(scale, {22, 29, 35}, duzo::Type::knobNote, 308, 176, {232, 163, 61}, note, 434 - 308,
            duzo::Type::railTick.size, &fitted);
      EXPECT_EQ(fitted, note) << "cut at x" << scale;
      const Shot shot(s, scale);
      EXPECT_TRUE(shot.sameRegion(ref, 435, 720, 156, 200))
          << "heard " << c.heard << " set " << c.stagedAs << " close " << c.closeCall << " at x" << scale;
      // Both amber lines are drawn.
      const auto amber = [](Rgb p) { return p.r - p.b > 60; };
      EXPECT_GT(shot.columns(308, 434, 159, 169, amber).size(), 20u * scale) << "kind at x" << scale;
      EXPECT_GT(shot.columns(308, 434, 172, 181, amber).size(), 20u * scale) << "note at x" << scale;
    }
  }
}

TEST(PanelFit, StagedGainKeepsClearOfTheTrimNote) {
  struct Case {
    float gain, trim;
  };
  const Case cases[] = {{-12.5f, -12.5f}, {-60.f, -60.f}, {60.f, 10.f}, {-9.5f, -2.5f}, {60.f, 0.f}};
  for (float scale : kScales) {
    for (const auto& c : cases) {
      PanelState s = staged();
      s.self.gainDb = c.gain;
      s.self.trimDb = c.trim;
      const Shot shot(s, scale);
      const auto gain = shot.columns(238, 434, 88, 120, tealInk);
      ASSERT_FALSE(gain.empty());
      // Still the headline: wide, and inside the readout.
      EXPECT_GT(gain.back() - gain.front(), 120 * scale) << c.gain << " at x" << scale;
      EXPECT_LT(gain.back(), shot.pxOf(434)) << c.gain << " at x" << scale;
      if (c.trim == 0) continue;
      const auto note = shot.columns(238, 434, 102, 114, greyInk);
      ASSERT_FALSE(note.empty()) << c.gain << " at x" << scale;
      // At least a few units of space between the value and the note.
      EXPECT_LT(gain.back() + 3 * scale, note.front()) << c.gain << " / " << c.trim << " at x" << scale;
    }
  }
}

TEST(PanelFit, EveryHintShowsWholeInTheInfoLine) {
  // Every hint text the info line can show, from states that select each
  // variant.
  std::vector<std::string> hints;
  auto collect = [&](const PanelState& s) {
    for (int c = 0; c <= 17; ++c)
      for (int i = -1; i <= 5; ++i)
        if (const char* h = liui::hintFor(s, static_cast<C>(c), i)) hints.emplace_back(h);
    hints.emplace_back(liui::defaultHint(s));
  };
  PanelState a = sharedWithRows(2), b = sharedWithRows(2);
  b.self.capture = 1;
  b.self.hasResult = b.self.closeCall = true;
  b.groupStaged = b.groupRedo = true;
  b.self.locked = b.rows[1].locked = true;
  b.anyUnlocked = false;
  b.shared = false;
  collect(a);
  collect(b);
  std::sort(hints.begin(), hints.end());
  hints.erase(std::unique(hints.begin(), hints.end()), hints.end());
  ASSERT_GT(hints.size(), 25u);

  const Rgb footer{10, 12, 15}, grey{139, 138, 128};
  for (float scale : kScales) {
    ASSERT_TRUE(image().prepare(scale)) << image().error();
    for (const auto& h : hints) {
      // Whole, at most a smaller step: no ellipsis.
      liui::Offscreen& off = image().offscreen();
      off.beginFrame(nvgRGB(0, 0, 0));
      nvgScale(off.vg(), scale, scale);
      EXPECT_EQ(duzo::fitLine(off.vg(), image().fonts(), duzo::Type::infoText, h.c_str(), 576, 9.5f).text, h)
          << "at x" << scale;
      off.endFrame();
      // Drawn in the footer, nothing of it is lost at the clip (x 588).
      if (h.size() < 100) continue;  // the short ones are far from it
      const Shot want = alone(scale, footer, duzo::Type::infoText, 12, 427, grey, h, 576, 9.5f, nullptr);
      PanelState s = a;
      s.info = h;
      // (From x 14: the clip's soft left edge dims the first letter's edge.)
      EXPECT_TRUE(Shot(s, scale).sameRegion(want, 14, 592, 416, 440)) << h << " at x" << scale;
    }
  }
}

TEST(PanelFit, LongNamesEndInAnEllipsisInsideTheirPlace) {
  const std::string longName =
      "Lead Vocal Double (Chorus) - Stereo Bus Send 2 - A Really Long Host Track Name With Extra Words";
  for (float scale : kScales) {
    // The heading: the Lock button and the band right of it stay as with a
    // short name.
    PanelState shortName, longOne;
    shortName.self.name = "Bass DI";
    longOne.self.name = longName;
    EXPECT_TRUE(Shot(longOne, scale).sameRegion(Shot(shortName, scale), 609, 720, 47, 70)) << "at x" << scale;

    // List rows: the name ends in an ellipsis inside its cell (clipped at
    // 262), not at the clip in the middle of a letter.
    PanelState s = sharedWithRows(1);
    const char* names[] = {"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "Lead Vocal Double (Chorus) Stereo",
                           "\xC3\x9C" "berlange Spurbezeichnung f\xC3\xBC" "r Gitarre", "MMMMMMMMMMMMMMMMMMMMMMMMMMMM"};
    for (const char* n : names) s.rows.push_back(row(n));
    const Shot shot(s, scale);
    for (int line = 1; line <= 4; ++line) {
      const float y = 266 + 24.f * line;
      const Rgb fill = line % 2 == 1 ? Rgb{18, 23, 29} : Rgb{16, 20, 26};
      std::string fitted;
      const Shot want = alone(scale, fill, duzo::Type::chipName, 86, y + 12, {139, 138, 128}, names[line - 1], 176,
                              duzo::Type::chipName.size, &fitted);
      EXPECT_EQ(fitted.substr(fitted.size() - 3), "\xE2\x80\xA6") << names[line - 1];
      EXPECT_TRUE(shot.sameRegion(want, 88, 266, y + 3, y + 21)) << names[line - 1] << " at x" << scale;
    }
  }
}

TEST(PanelFit, RenameFieldKeepsTheCaretInView) {
  PanelState s = sharedWithRows(2);
  s.editRow = 1;
  s.editText = "A very long new name for the kick drum track";
  const int end = static_cast<int>(s.editText.size());
  struct Case {
    int caret;
    float from, to;  // where the caret must show, design units
  };
  // At the end the text scrolls and the caret sits at the field's right
  // end; at the start nothing scrolls.
  const Case cases[] = {{end, 240, 260}, {0, 85, 88}, {10, 86, 260}};
  for (float scale : kScales) {
    for (const auto& c : cases) {
      s.editCaret = s.editSelFrom = s.editSelTo = c.caret;
      s.caretOn = true;
      const Shot on(s, scale);
      s.caretOn = false;
      const Shot off(s, scale);
      // Columns where only the caret differs.
      std::vector<int> caret;
      for (int x = on.pxOf(82); x < on.pxOf(264); ++x)
        for (int y = on.pxOf(296); y < on.pxOf(306); ++y) {
          const Rgb a = on.at(x, y), b = off.at(x, y);
          if (a.r != b.r || a.g != b.g || a.b != b.b) {
            caret.push_back(x);
            break;
          }
        }
      ASSERT_FALSE(caret.empty()) << "caret " << c.caret << " at x" << scale;
      EXPECT_GE(caret.front(), on.pxOf(c.from) - 1) << "caret " << c.caret << " at x" << scale;
      EXPECT_LE(caret.back(), on.pxOf(c.to)) << "caret " << c.caret << " at x" << scale;
    }
  }
}

// Row names read from other instances' slots may hold any bytes. NanoVG takes
// a character its font renderer cannot decode for a full glyph atlas and
// makes a new atlas texture on every frame that draws it (an open editor
// grew by hundreds of MB); shown as the listing cleans them, such names make
// none. Each texture takes the next image id, so the id of a probe image
// made after the frames counts them.
TEST(PanelText, HostileSlotNamesMakeNoNewGlyphAtlas) {
  PanelState s = sharedWithRows(5);
  const char* slotBytes[] = {"\xC0\xAF" "Kick", "Sn\xED\xA0\x80" "are", "\xF4\x90\x80\x80" "Hat",
                             "\xF8\x88\x80\x80\x80\x1B[2J\xC2\x9B\xE2\x80\xAE" "Bass"};
  for (int i = 0; i < 4; ++i) {
    vuvir::shm::TrackInfo published;
    std::memcpy(published.name, slotBytes[i], std::strlen(slotBytes[i]));
    s.rows[static_cast<std::size_t>(i) + 1].name = vuvir::shm::shownRow(published).name;
  }
  auto nextImageId = [] {
    const std::uint8_t rgba[4] = {};
    NVGcontext* vg = image().offscreen().vg();
    const int id = nvgCreateImageRGBA(vg, 1, 1, 0, rgba);
    nvgDeleteImage(vg, id);
    return id;
  };
  render(s);  // the first frame places the glyphs it needs
  const int before = nextImageId();
  for (int i = 0; i < 3; ++i) render(s);
  EXPECT_EQ(nextImageId(), before + 1);
}
