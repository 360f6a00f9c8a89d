// The frame budget the open editors of a process share, on a clock of the
// test's own: the host keeps nine tenths of its UI thread, input goes first,
// every waiting editor gets its turn, and the renderer gets its rest.
#include <gtest/gtest.h>

#include <vector>

#include "ui/editor/frame_budget.h"

namespace {

using levelsinline::FrameBudget;

double gNow = 0;
double testClock() { return gNow; }

struct Budget : FrameBudget {
  Budget() {
    useClock(testClock);
    gNow = 100;
  }
};

const int kEditors[8] = {};
const void* editor(int i) { return &kEditors[i]; }

TEST(FrameBudget, AFrameThatTookTLeavesTheHostNineT) {
  Budget b;
  ASSERT_TRUE(b.mayDraw(editor(0), false));
  b.spent(0.05);  // 50 ms of the UI thread, ending now
  for (double t : {0.0, 0.2, 0.449}) {
    gNow = 100 + t;
    EXPECT_FALSE(b.mayDraw(editor(0), false)) << t;
    EXPECT_FALSE(b.mayDraw(editor(1), true)) << "input waits out the gap too, at " << t;
  }
  gNow = 100.45;
  EXPECT_TRUE(b.mayDraw(editor(1), true));
}

// Input's frame goes before frames nobody asked for, even ones waiting
// longer; among equals the longest waiting goes first.
TEST(FrameBudget, InputFirstThenWhoeverWaitedLongest) {
  Budget b;
  b.spent(0.01);
  EXPECT_FALSE(b.mayDraw(editor(0), false));  // waits from 100
  gNow = 100.05;
  EXPECT_FALSE(b.mayDraw(editor(1), false));  // waits from 100.05
  EXPECT_FALSE(b.mayDraw(editor(2), true));   // input, from 100.05
  gNow = 100.1;
  EXPECT_FALSE(b.mayDraw(editor(0), false));
  EXPECT_TRUE(b.mayDraw(editor(2), true));
  b.spent(0.001);
  gNow = 100.2;
  EXPECT_FALSE(b.mayDraw(editor(1), false));
  EXPECT_TRUE(b.mayDraw(editor(0), false));
  b.spent(0.001);
  gNow = 100.3;
  EXPECT_TRUE(b.mayDraw(editor(1), false));
}

// An editor that stops asking (its host stopped its timer, or it closed
// without a word) does not hold the others back; one that drops out is not
// waited for at all.
TEST(FrameBudget, EditorsThatStopAskingAreNotWaitedFor) {
  Budget b;
  b.spent(0.01);
  EXPECT_FALSE(b.mayDraw(editor(0), false));
  EXPECT_FALSE(b.mayDraw(editor(3), false));
  b.drop(editor(3));
  gNow = 100.2;
  EXPECT_FALSE(b.mayDraw(editor(1), false)) << "editor 0 waits longer and still asks";
  gNow = 100.6;  // editor 0 has not asked for 0.6 s
  EXPECT_TRUE(b.mayDraw(editor(1), false));
}

// A picture that took the renderer L from submission to finish leaves it L
// of rest before the next frame nobody asked for; input does not wait.
TEST(FrameBudget, TheRendererRestsAsLongAsItWorked) {
  Budget b;
  b.finished(0.08);
  gNow = 100.05;
  EXPECT_FALSE(b.mayDraw(editor(0), false));
  EXPECT_TRUE(b.mayDraw(editor(1), true));
  gNow = 100.08;
  EXPECT_TRUE(b.mayDraw(editor(0), false));
}

// Eight editors that always have something new, ticking at 60 Hz, with
// frames of 3 to 40 ms: over ten seconds they take at most a tenth of the
// UI thread together, and each of them draws.
TEST(FrameBudget, EightBusyEditorsShareATenth) {
  Budget b;
  std::vector<int> drawn(8, 0);
  double busy = 0;
  const double costs[4] = {0.003, 0.04, 0.012, 0.025};
  int k = 0;
  for (int tick = 0; tick < 600; ++tick) {
    for (int e = 0; e < 8; ++e) {
      gNow = 100 + tick / 60.0 + e * 0.001;
      if (!b.mayDraw(editor(e), tick % 7 == e)) continue;
      const double c = costs[k++ % 4];
      gNow += c;
      b.spent(c);
      busy += c;
      ++drawn[e];
    }
  }
  EXPECT_LE(busy / 10.0, 0.11);
  EXPECT_GE(busy / 10.0, 0.08) << "the budget is used, not wasted";
  for (int e = 0; e < 8; ++e) EXPECT_GT(drawn[e], 3) << "editor " << e;
}

}  // namespace
