// The hint table and the hit-map lookup rules.
#include <gtest/gtest.h>

#include <cstring>

#include "hints.h"
#include "panel_state.h"
#include "panel_text.h"
#include "state_json.h"

using liui::Hit;
using liui::HitMap;
using liui::hintFor;
using liui::PanelState;
using C = PanelState::Ctrl;

namespace {

std::string hint(const PanelState& s, C c, int i) {
  const char* h = hintFor(s, c, i);
  return h ? h : "<none>";
}

// Searching backwards from position 0 can only match at the very start, so this is a prefix test
// that doesn't scan the rest. An empty prefix would match every string and so check nothing.
bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

}  // namespace

TEST(PanelModel, DefaultsAreTheFreshState) {
  PanelState s;
  EXPECT_EQ(s.self.name, "This instance");
  EXPECT_EQ(s.product, "LevelsInLine");
  EXPECT_EQ(s.editRow, -1);
  EXPECT_TRUE(s.caretOn);
  EXPECT_EQ(s.hoverCtrl, C::None);
  EXPECT_EQ(s.hoverIndex, -1);
  EXPECT_FALSE(s.shared);
  EXPECT_TRUE(s.rows.empty());
  // Indices 0 to 4 are the whole knob range: the hint table below gets no hint for 5 or -1, and
  // the JSON reader must refuse a sixth knobNorm value.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.knobNorm[i], 0.f);
}

TEST(Hints, FollowTheStateOfTheFrame) {
  PanelState s;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the setup lambdas capture nothing; nullptr leaves
    // the state at its defaults.
    void (*setup)(PanelState&);
    C ctrl;
    int index;
    const char* prefix;  // "<none>" for no hint
  };
  // Rows come in pairs or runs that pin where the choice flips. closeCall alone still gives the
  // general readout hint and needs hasResult as well. Mode 7 falls through to the Sustained text,
  // while knob 5 gets none. A row index outside rows, such as 2 with two rows or -1, must read as
  // unlocked instead of indexing the vector.
  const Case cases[] = {
      {"knob 0", nullptr, C::Knob, 0, "Trim: your own offset"},
      {"knob 4", nullptr, C::Knob, 4, "Seconds of SOUND"},
      {"knob 5", nullptr, C::Knob, 5, "<none>"},
      {"knob -1", nullptr, C::Knob, -1, "<none>"},
      {"capture idle", nullptr, C::Capture, -1, "Capture: play the part"},
      {"capture listening", [](PanelState& p) { p.self.capture = 1; }, C::Capture, -1, "Listening to this track"},
      {"mode 0", nullptr, C::Mode, 0, "Auto:"},
      {"mode 1", nullptr, C::Mode, 1, "Percussive:"},
      {"mode 2", nullptr, C::Mode, 2, "Sustained:"},
      {"mode 7", nullptr, C::Mode, 7, "Sustained:"},
      {"readout close call without result", [](PanelState& p) { p.self.closeCall = true; }, C::Readout, -1,
       "What the last capture"},
      {"readout close call", [](PanelState& p) { p.self.closeCall = p.self.hasResult = true; }, C::Readout, -1, "Close call:"},
      {"revert all", nullptr, C::RevertAll, -1, "Revert all:"},
      {"redo all", [](PanelState& p) { p.groupRedo = true; }, C::RevertAll, -1, "Redo all:"},
      {"unlock all", nullptr, C::LockAll, -1, "Unlock all:"},
      {"lock all", [](PanelState& p) { p.anyUnlocked = true; }, C::LockAll, -1, "Lock all:"},
      {"lock", nullptr, C::Lock, -1, "Lock: capture"},
      {"unlock", [](PanelState& p) { p.self.locked = true; }, C::Lock, -1, "Unlock: this track"},
      {"row lock of a locked row", [](PanelState& p) { p.rows.resize(2); p.rows[1].locked = true; }, C::RowLock, 1,
       "Unlock that track"},
      {"row lock of an unlocked row", [](PanelState& p) { p.rows.resize(2); p.rows[1].locked = true; }, C::RowLock, 0,
       "Lock that track"},
      {"row lock past the rows", [](PanelState& p) { p.rows.resize(2); p.rows[1].locked = true; }, C::RowLock, 2,
       "Lock that track"},
      {"row lock negative", [](PanelState& p) { p.rows.resize(1); p.rows[0].locked = true; }, C::RowLock, -1,
       "Lock that track"},
      {"list", nullptr, C::List, -1, "<none>"},
      {"none", nullptr, C::None, -1, "<none>"},
      {"outside the enumeration", nullptr, static_cast<C>(99), 0, "<none>"},
      {"resize", nullptr, C::Resize, -1, "Drag to resize the window."},
      {"name field", nullptr, C::NameField, 0, "Enter keeps the name"},
  };
  for (const auto& c : cases) {
    // Every case starts from a new state, so flags set by one setup can't change the hint of the
    // next.
    PanelState st;
    if (c.setup) c.setup(st);
    EXPECT_TRUE(startsWith(hint(st, c.ctrl, c.index), c.prefix)) << c.what << ": " << hint(st, c.ctrl, c.index);
  }
  // Whole texts, quoted exactly, for a few.
  EXPECT_EQ(hint(s, C::CancelAll, -1), "Cancel every capture still listening.");
  EXPECT_EQ(hint(s, C::RowCapture, 3), "Capture (or cancel) that track from here.");
  EXPECT_EQ(hint(s, C::Knob, 1),
            "Sustained target, in dB RMS. -18 is the usual 0 VU of analogue-modelled plugins.");
  // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(liui::defaultHint(s),
               "This host keeps every plugin apart: Capture all cannot reach the other tracks here.");
  // This changes the state used by the exact-text checks above, so checks that rely on the
  // unshared default belong before it.
  s.shared = true;
  EXPECT_STREQ(liui::defaultHint(s), "Press Capture and play - or Capture all, then play the song.");
}

TEST(HitMap, LookupRules) {
  HitMap m;
  // An empty map has to answer with None and -1, the same result as a point outside every
  // rectangle.
  EXPECT_EQ(m.at(10, 10).ctrl, C::None);
  EXPECT_EQ(m.at(10, 10).index, -1);

  // Rectangles are x, y, width, height, with the far edges excluded. The name cell {86, 266, 176,
  // 24} therefore covers x from 86 up to but not including 262, and y from 266 up to but not
  // including 290. It lies inside the list, so it must be added after it to be found.
  m.add(C::List, {12, 266, 696, 144}, -1);
  m.add(C::RowName, {86, 266, 176, 24}, 0);
  m.addKnob({452, 74, 60, 66}, 0);

  struct Case {
    float x, y;
    C ctrl;
    int index;
  };
  const Case cases[] = {
      {86, 266, C::RowName, 0},      // left/top edge in; later registration wins over List
      {261.9f, 289.9f, C::RowName, 0},
      {262, 270, C::List, -1},       // right edge of the name cell is out
      {100, 290, C::List, -1},       // bottom edge of the name cell is out
      {707.9f, 409.9f, C::List, -1},
      {708, 300, C::None, -1},       // right edge of the list is out
      {11.9f, 300, C::None, -1},
      {452, 74, C::Knob, 0},
      {512, 100, C::None, -1},
  };
  for (const auto& c : cases) {
    Hit h = m.at(c.x, c.y);
    EXPECT_EQ(h.ctrl, c.ctrl) << c.x << "," << c.y;
    EXPECT_EQ(h.index, c.index) << c.x << "," << c.y;
  }
  // Only the area registered through addKnob carries the knob flag; the name cell added with plain
  // add does not.
  EXPECT_TRUE(m.at(460, 80).knob);
  EXPECT_FALSE(m.at(100, 270).knob);

  // Overlaps are settled by order, not by size: a later List covers the name.
  m.add(C::List, {0, 0, 720, 440}, -1);
  EXPECT_EQ(m.at(100, 270).ctrl, C::List);
}

TEST(PanelText, NumberFormats) {
  struct Case {
    float db;
    const char* text;
  };
  // Values that round to zero must lose their minus sign: -0.03 at one decimal would otherwise
  // print as "-0.0". Larger values keep their sign, and 3.26 rounds up to +3.3.
  const Case cases[] = {
      {-0.03f, "+0.0 dB"}, {0.049f, "+0.0 dB"}, {-0.049f, "+0.0 dB"}, {0.f, "+0.0 dB"},
      {-2.5f, "-2.5 dB"},  {3.26f, "+3.3 dB"},  {-60.f, "-60.0 dB"},  {12.f, "+12.0 dB"},
  };
  for (const auto& c : cases) {
    char buf[24];
    liui::formatSignedGain(buf, sizeof buf, c.db);
    EXPECT_STREQ(buf, c.text) << c.db;
  }
  EXPECT_EQ(liui::percentOf(0.426f), 43);
  EXPECT_EQ(liui::percentOf(0.425f), 43);  // halves away from zero (0.425f is just above)
  EXPECT_EQ(liui::percentOf(0.f), 0);
  EXPECT_EQ(liui::percentOf(1.f), 100);
}

TEST(StateJson, ReadsFieldsAndKeepsDefaults) {
  PanelState s;
  std::string err;
  // ASSERT stops the test here, because the field checks below mean nothing if parsing failed.
  ASSERT_TRUE(liui::readStateJson(R"({"name":"Bass \u00e9\ud83c\udfb8","capture":1,"progress":0.5,
      "knobNorm":[0.25,1],"knobText":["-1.5 dB"],"hoverCtrl":"RowLock","hoverIndex":3,
      "rows":[{"name":"A","isThis":true,"locked":true},{}]})",
                                  s, err))
      << err;
  EXPECT_EQ(s.self.name, "Bass \xC3\xA9\xF0\x9F\x8E\xB8");
  EXPECT_EQ(s.self.capture, 1);
  EXPECT_FLOAT_EQ(s.self.progress, 0.5f);
  EXPECT_FLOAT_EQ(s.knobNorm[1], 1.f);
  // A short array fills from the front: two knobNorm values set indices 0 and 1, and index 2 keeps
  // its default of 0.
  EXPECT_FLOAT_EQ(s.knobNorm[2], 0.f);
  EXPECT_EQ(s.knobText[0], "-1.5 dB");
  EXPECT_EQ(s.hoverCtrl, C::RowLock);
  // The size must hold before rows[0] and rows[1] are indexed. The empty object {} still counts as
  // a row, with default fields.
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_TRUE(s.rows[0].locked);
  EXPECT_EQ(s.rows[1].name, "");
  EXPECT_EQ(s.product, "LevelsInLine");  // untouched default
  EXPECT_EQ(s.editRow, -1);

  // Rejected inputs include wrong types, a fraction or 3000000000 (beyond a 32-bit int) for mode,
  // unknown keys at the top level and inside a row, 1e999 (beyond a double), and a high surrogate
  // with no partner.
  const char* bad[] = {
      "",  "[]", "{", R"({"name":1})", R"({"mode":1.5})", R"({"mode":3000000000})", R"({"nosuch":1})",
      R"({"rows":[{"nosuch":1}]})", R"({"knobNorm":[1,2,3,4,5,6]})", R"({"progress":1e999})",
      R"({"hoverCtrl":"Nope"})", R"({"name":"\ud800"})", R"({"a":1} x)",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
  };
  for (const char* b : bad) {
    PanelState t;
    // The error string is new for each input, so a message left from an earlier failure can't
    // satisfy the non-empty check.
    std::string e;
    EXPECT_FALSE(liui::readStateJson(b, t, e)) << b;
    EXPECT_FALSE(e.empty()) << b;
    // Messages must stay on one line, even when the input is cut short or badly nested.
    EXPECT_EQ(e.find('\n'), std::string::npos) << b;
  }
}
