// A steady frame allocates nothing: once the editor has assembled and drawn
// a state, assembling the same panel again (a full list of long names, a
// rename field open, a hint showing) and drawing it with NanoVG reuse their
// buffers. The allocator of this process counts the test thread's calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "plugin_rt_guard.h"
#include "shm_support.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/panel/panel_draw.h"
#include "ui/render/offscreen.h"
#include "ui/type/fonts.h"
#include "vuvir/shm/owner_side.h"

namespace {

int allocationsOf(const std::function<void()>& f) {
  rtGuardReset();
  rtCountThisThread(true);
  f();
  rtCountThisThread(false);
  return rtGuardCounts().allocations;
}

TEST(EditorSteadyFrame, AssemblingAndDrawingTheSamePanelAgainAllocatesNothing) {
  harness::Segment seg("steady");
  harness::JoinSegment join(seg.name());
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;
  for (int i = 0; i < 20; ++i) {
    others.push_back(std::make_unique<vuvir::shm::Client>(seg.name()));
    ASSERT_TRUE(others.back()->open(plugtest::TestClock::read()));
    vuvir::shm::TrackInfo t;
    std::snprintf(t.name, sizeof t.name, "A rather long track name %02d", i);
    t.hasResult = 1;
    t.heard = 1 + i % 2;
    ASSERT_TRUE(vuvir::shm::publishInfo(*others.back(), t));
  }
  plugtest::Instance inst;
  inst->setUserName("This track has a long name too");
  LevelsInLineUI ui;
  ui.bind(&inst->editorOps());
  ui.input().rename.renaming = true;
  liui::PanelState s;
  auto lock = inst->LockUI();  // the state is assembled under the UI lock, as in the editor's tick
  ui.buildState(s);
  ASSERT_EQ(s.rows.size(), 21u);
  ui.input().rename.renameTarget = ui.input().rowRefs[3];
  ui.input().rename.nameEdit = duzo::NameEdit{true, "A rather long track name, edited", 10, 10};
  ui.input().hoverCtrl = liui::PanelState::Ctrl::CaptureAll;

  std::vector<LevelsInLineUI::RowRef> refs;
  ui.buildState(s, refs);
  ASSERT_EQ(s.editRow, 3);
  EXPECT_EQ(allocationsOf([&] { ui.buildState(s, refs); }), 0) << "assembling the state again";

  liui::Offscreen off;
  if (!off.create(720, 440)) GTEST_SKIP() << off.error();
  const duzo::PanelFonts fonts = liui::loadFonts(off.vg());
  liui::HitMap hits;
  const auto draw = [&] {
    off.beginFrame(nvgRGB(10, 12, 15));
    liui::drawPanel(off.vg(), fonts, s, &hits);
    nvgCancelFrame(off.vg());
  };
  draw();
  draw();
  EXPECT_EQ(allocationsOf(draw), 0) << "drawing the same state again";
  ui.bind(nullptr);
  for (auto& c : others) c->close();
}

}  // namespace
