// The drawn panel: hit maps for states that cover the registration rules,
// and real pixels from an offscreen GL context at known coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "panel_image.h"
#include "panel_state.h"
#include "ui/type/text.h"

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
    s.locked = s.rows[0].locked = true;
    s.canRevert = true;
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
    s.canRevert = true;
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
  hovered.locked = true;  // a locked capture button is never hovered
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
    s.capture = bd.listening ? 1 : 0;
    s.locked = bd.locked;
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
    s.capture = 1;
    s.progress = c.progress;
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
