// The editor's logic without a window: the panel state of a frame assembled
// from a real instance and a registry segment of the test's own, filled by
// other clients (as other instances publish their rows); the rename field's
// row and the list's scroll rules; and the sizing rules against a fake
// window glue, with the view attached through the framework on a host frame
// and no X server (the editor stays idle; the host still gets its resize
// requests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "shm_support.h"
#include "editor_fixture.h"
#include "fake_glue.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/editor/window_glue.h"
#include "ui/panel/hints.h"
#include "vst3host/plug_frame.h"
#include "vst3host/run_loop.h"
#include "vuvir/shm/owner_side.h"

namespace {

using Ctrl = liui::PanelState::Ctrl;
using vuvir::shm::TrackInfo;

const char kAlone[] = "This host keeps every plugin apart: Capture all cannot reach the other tracks here.";
const char kShared[] = "Press Capture and play - or Capture all, then play the song.";

TrackInfo info(const char* name) {
  TrackInfo t;
  std::snprintf(t.name, sizeof t.name, "%s", name);
  return t;
}

// A segment of the test's own with one instance on it (constructed after the
// segment is named), its editor bound without a window, and other clients
// publishing rows. The instance's wall clock is the test's (TestClock).
struct Panel {
  harness::Segment seg{"editor"};
  harness::JoinSegment join;
  std::unique_ptr<plugtest::Instance> inst;
  LevelsInLineUI ui;
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;

  // `before` other clients are opened ahead of the instance, taking the
  // lower slots.
  explicit Panel(int before = 0, const char* segment = nullptr) : join(segment ? segment : seg.name()) {
    for (int i = 0; i < before; ++i) other(("Before " + std::to_string(i)).c_str());
    inst = std::make_unique<plugtest::Instance>();
    ui.bind(&inst->plug->editorOps());
  }
  ~Panel() {
    ui.bind(nullptr);
    inst.reset();
    for (auto& c : others) c->close();
  }
  LevelsInLine& plug() { return *inst->plug; }

  vuvir::shm::Client& other(const char* name, const TrackInfo* published = nullptr) {
    others.push_back(std::make_unique<vuvir::shm::Client>(seg.name()));
    vuvir::shm::Client& c = *others.back();
    EXPECT_TRUE(c.open(plugtest::TestClock::read()));
    TrackInfo t = published ? *published : info(name);
    EXPECT_TRUE(vuvir::shm::publishInfo(c, t));
    return c;
  }
  // The instance's idle step at the wall clock: it beats and publishes its
  // row (otherwise its slot is never published, and so not listed).
  void idle() {
    auto lock = plug().LockUI();
    plug().OnIdle();
  }
  int ownSlot() { return plug().registryClient().slot.load(); }

  // One frame's state, built under the UI lock as the editor's tick builds it.
  liui::PanelState state() {
    liui::PanelState s;
    auto lock = plug().LockUI();
    ui.buildState(s);
    return s;
  }
};

TEST(EditorState, KnobsAndThisInstanceFromTheLiveValues) {
  Panel p;
  p.plug().GetParam(kTrim)->Set(-1.5);
  ASSERT_TRUE(plugtest::restoreResult(p.plug(), plugtest::stored(-24.5f, -9.8f, 2)));
  const liui::PanelState s = p.state();
  const char* texts[5] = {"-1.5 dB", "-18.0 dB", "-25.0 dB", "-1.0 dB", "4.0 s"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(s.knobText[i], texts[i]) << i;
    EXPECT_FLOAT_EQ(s.knobNorm[i], static_cast<float>(p.plug().GetParam(i)->GetNormalized())) << i;
  }
  const LevelsInLine::Snapshot snap = p.plug().snapshot();
  EXPECT_EQ(s.self.name, snap.name);
  EXPECT_TRUE(s.self.hasResult);
  EXPECT_EQ(s.self.heard, 2);
  EXPECT_FLOAT_EQ(s.self.rmsDb, -24.5f);
  EXPECT_FLOAT_EQ(s.self.gainDb, static_cast<float>(snap.gainDb));
  EXPECT_FLOAT_EQ(s.self.trimDb, -1.5f);
  EXPECT_EQ(s.product, "LevelsInLine");
  EXPECT_TRUE(s.shared);
  EXPECT_EQ(s.info, kShared);
}

TEST(EditorState, CloseCallsFromDensityAndSpread) {
  Panel p;
  struct Case {
    float density, spread;
    bool close;
  } cases[] = {{0.45f, 11, true}, {0.2f, 20, false}, {0.55f, 30, true}, {0.9f, 3, false}};
  for (const Case& c : cases) {
    harness::Result r = plugtest::stored(-20, -6, 1);
    r.density = c.density;
    r.spreadDb = c.spread;
    ASSERT_TRUE(plugtest::restoreResult(p.plug(), r));
    EXPECT_EQ(p.state().self.closeCall, c.close) << c.density << " " << c.spread;
  }
  ASSERT_TRUE(plugtest::restoreResult(p.plug(), harness::Result{}));
  EXPECT_FALSE(p.state().self.closeCall);  // no result
}

// A segment whose header is not ours: the instance works alone.
TEST(EditorState, WithoutTheRegistryOnlyThisInstance) {
  harness::Segment foreign("foreign");
  {
    shmtest::RawMap raw(foreign.name(), vuvir::shm::kSegmentSize);
    raw.reg().magic = 0x12345678;
  }
  Panel p(0, foreign.name());
  ASSERT_FALSE(p.plug().registryClient().opened);
  const liui::PanelState s = p.state();
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_TRUE(s.rows[0].isThis);
  ASSERT_EQ(p.ui.input().rowRefs.size(), 1u);
  EXPECT_EQ(p.ui.input().rowRefs[0].slot, -1);
  EXPECT_EQ(p.ui.input().rowRefs[0].owner, 0u);
  EXPECT_TRUE(p.ui.input().rowRefs[0].isThis);
  EXPECT_FALSE(s.shared);
  EXPECT_EQ(s.info, kAlone);
}

// Rows in slot order; this instance's row carries its live values, not what
// its slot published; a slot not (yet) published by this instance leaves it
// inserted first.
TEST(EditorState, RowsInSlotOrderWithThisInstanceLive) {
  Panel p(1);
  p.other("After");
  {
    const liui::PanelState s = p.state();  // own slot never published
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_TRUE(s.rows[0].isThis);
    EXPECT_EQ(p.ui.input().rowRefs[0].slot, -1);
    EXPECT_EQ(s.rows[1].name, "Before 0");
    EXPECT_EQ(s.rows[2].name, "After");
  }
  // Its slot published locked; unlocked since.
  p.plug().setLocked(true);
  p.idle();
  p.plug().setLocked(false);
  const liui::PanelState s = p.state();
  ASSERT_EQ(s.rows.size(), 3u);
  std::vector<int> slots;
  for (const auto& r : p.ui.input().rowRefs) slots.push_back(r.slot);
  EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end()));
  EXPECT_EQ(s.rows[0].name, "Before 0");
  EXPECT_TRUE(s.rows[1].isThis);
  EXPECT_EQ(p.ui.input().rowRefs[1].slot, p.ownSlot());
  EXPECT_EQ(p.ui.input().rowRefs[1].owner, p.plug().registryClient().token);
  EXPECT_EQ(s.rows[1].name, p.plug().snapshot().name);
  EXPECT_FALSE(s.rows[1].locked);
  EXPECT_EQ(s.rows[2].name, "After");
  EXPECT_EQ(p.ui.input().rowRefs[2].owner, p.others[1]->token);
  EXPECT_FALSE(s.rows[0].isThis || s.rows[2].isThis);
}

// Beats: exactly 10 s old is listed, 11 s is not, for this instance too
// (then inserted first with slot -1). Records being written on every attempt
// or never published are left out of the frame.
TEST(EditorState, StaleBusyAndUnpublishedSlotsAreLeftOut) {
  Panel p;
  p.idle();
  vuvir::shm::Client& ten = p.other("Ten");
  vuvir::shm::Client& eleven = p.other("Eleven");
  vuvir::shm::Client& busy = p.other("Busy");
  p.others.push_back(std::make_unique<vuvir::shm::Client>(p.seg.name()));
  ASSERT_TRUE(p.others.back()->open(plugtest::TestClock::now()));  // claimed, never published
  vuvir::shm::Registry& reg = *ten.seg;
  auto names = [](const liui::PanelState& s) {
    std::string out;
    for (const auto& r : s.rows) out += (r.isThis ? std::string("*") : r.name) + ",";
    return out;
  };
  const long long now = plugtest::TestClock::now();
  ten.heartbeat(now - 10);
  eleven.heartbeat(now - 11);
  vuvir::shm::storeWord(reg.slots[busy.slot.load()].info.seq, uint64_t{7});  // odd: a write in progress
  EXPECT_EQ(names(p.state()), "*,Ten,");
  EXPECT_EQ(p.ui.input().rowRefs[0].slot, p.ownSlot());

  // This instance's last beat 11 s ago.
  plugtest::TestClock::now() = now - 11;
  p.idle();
  plugtest::TestClock::now() = now;
  ten.heartbeat(now);
  EXPECT_EQ(names(p.state()), "*,Ten,");
  EXPECT_EQ(p.ui.input().rowRefs[0].slot, -1);
}

// Values published by other instances are clamped before they are shown.
TEST(EditorState, ForeignValuesAreClamped) {
  Panel p;
  struct Case {
    float progress, gain, trim;
    int32_t mode, capture, heard;
    float wantProgress, wantGain, wantTrim;
    int32_t wantMode, wantCapture, wantHeard;
  } cases[] = {
      {1.7f, 80, -80, 7, 1, 5, 1, 60, -60, 2, 1, 2},
      {-0.2f, -1e9f, 3, -4, 2, -1, 0, -60, 3, 0, 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
       std::numeric_limits<float>::quiet_NaN(), 1, 0, 1, 0, 0, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    TrackInfo t = info("Foreign");
    t.progress = c.progress;
    t.gainDb = c.gain;
    t.trimDb = c.trim;
    t.mode = c.mode;
    t.capture = c.capture;
    t.heard = c.heard;
    t.hasResult = 3;
    p.other("Foreign", &t);
  }
  const liui::PanelState s = p.state();
  ASSERT_EQ(s.rows.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = s.rows[i + 1];
    const Case& c = cases[i];
    EXPECT_EQ(r.progress, c.wantProgress) << i;
    EXPECT_EQ(r.gainDb, c.wantGain) << i;
    EXPECT_EQ(r.trimDb, c.wantTrim) << i;
    EXPECT_EQ(r.mode, c.wantMode) << i;
    EXPECT_EQ(r.capture, c.wantCapture) << i;
    EXPECT_EQ(p.ui.input().rowRefs[i + 1].capture, c.wantCapture) << i;
    EXPECT_EQ(r.heard, c.wantHeard) << i;
    EXPECT_TRUE(r.hasResult) << i;
  }
}

TEST(EditorState, GroupFlagsOfTheRows) {
  Panel p;
  EXPECT_FALSE(p.state().groupStaged);
  TrackInfo t = info("Grouped");
  t.inGroup = 1;
  t.groupApplied = 1;
  vuvir::shm::Client& c = p.other("Grouped", &t);
  liui::PanelState s = p.state();
  EXPECT_TRUE(s.groupStaged);
  EXPECT_FALSE(s.groupRedo);  // "Revert all"
  EXPECT_TRUE(s.anyUnlocked);
  t.groupApplied = 0;  // after "Revert all" took it back
  vuvir::shm::publishInfo(c, t);
  s = p.state();
  EXPECT_TRUE(s.groupStaged && s.groupRedo);  // "Redo all"
  t.locked = 1;  // a locked row does not count
  vuvir::shm::publishInfo(c, t);
  p.plug().setLocked(true);
  s = p.state();
  EXPECT_FALSE(s.groupStaged || s.groupRedo || s.anyUnlocked);
}

// Ten rows: the scroll limit, and the rename field keeping its row in view.
TEST(EditorState, ScrollLimitAndTheRenamedRowInView) {
  Panel p;
  for (int i = 0; i < 9; ++i) p.other(("Row " + std::to_string(i)).c_str());
  p.ui.input().listScroll = 7;
  EXPECT_EQ(p.state().listTop, 4);
  EXPECT_EQ(p.ui.input().listScroll, 4);
  p.ui.input().listScroll = -3;
  EXPECT_EQ(p.state().listTop, 0);

  // Rename row 8 while rows 0..5 show: the list shows 3..8.
  p.state();
  p.ui.input().rename.renaming = true;
  p.ui.input().rename.renameTarget = p.ui.input().rowRefs[8];
  p.ui.input().rename.nameEdit = duzo::NameEdit{true, "Row 7x", 6, 2};
  static double clock = 100;
  levelsinline::FrameBudget::shared().useClock([] { return clock; });
  liui::PanelState s = p.state();
  EXPECT_EQ(s.editRow, 8);
  EXPECT_EQ(s.listTop, 3);
  EXPECT_EQ(s.editText, "Row 7x");
  EXPECT_EQ(s.editCaret, 6);
  EXPECT_EQ(s.editSelFrom, 2);
  EXPECT_EQ(s.editSelTo, 6);
  EXPECT_TRUE(s.caretOn);
  // The caret blinks from the field's opening: lit for 25/60 s, dark as
  // long, whatever the frame rate.
  for (double t : {0.1, 0.4}) {
    clock = 100 + t;
    EXPECT_TRUE(p.state().caretOn) << t;
  }
  for (double t : {0.42, 0.8}) {
    clock = 100 + t;
    EXPECT_FALSE(p.state().caretOn) << t;
  }
  clock = 100.85;
  EXPECT_TRUE(p.state().caretOn);
  levelsinline::FrameBudget::shared().useClock(nullptr);
  // Scrolled above the field: back to it.
  p.ui.input().listScroll = 0;
  s = p.state();
  EXPECT_EQ(s.listTop, 3);

  // The renamed instance goes away: the field closes; nothing changed.
  p.others[7]->close();
  s = p.state();
  EXPECT_FALSE(p.ui.input().rename.renaming);
  EXPECT_FALSE(p.ui.input().rename.nameEdit.active);
  EXPECT_TRUE(p.ui.input().rename.nameEdit.text.empty());
  EXPECT_EQ(s.editRow, -1);
  EXPECT_EQ(s.rows.size(), 9u);
}

// Renaming this instance's own row follows the row when it moves from the
// front (not listed) to its slot's place (listed).
TEST(EditorState, TheOwnRowsRenameFollowsItsRow) {
  Panel p(2);
  liui::PanelState s = p.state();
  ASSERT_TRUE(s.rows[0].isThis);
  p.ui.input().rename.renaming = true;
  p.ui.input().rename.renameTarget = p.ui.input().rowRefs[0];
  p.ui.input().rename.nameEdit = duzo::NameEdit{true, "New", 3, 0};
  EXPECT_EQ(p.state().editRow, 0);
  p.plug().setUserName("Me");
  p.idle();
  s = p.state();
  EXPECT_TRUE(p.ui.input().rename.renaming);
  EXPECT_EQ(s.editRow, 2);
  EXPECT_TRUE(s.rows[2].isThis);
}

// Hover: the control's hint, computed from the assembled state.
TEST(EditorState, HoverGivesTheControlsHint) {
  Panel p;
  p.ui.input().hoverCtrl = Ctrl::Knob;
  p.ui.input().hoverIndex = 1;
  liui::PanelState s = p.state();
  EXPECT_EQ(s.hoverCtrl, Ctrl::Knob);
  EXPECT_EQ(s.hoverIndex, 1);
  EXPECT_EQ(s.info, liui::hintFor(s, Ctrl::Knob, 1));
  p.ui.input().hoverCtrl = Ctrl::LockAll;
  p.ui.input().hoverIndex = -1;
  p.plug().setLocked(true);
  s = p.state();
  EXPECT_EQ(s.info, "Unlock all: every track on this machine can be captured and changed again.");
  p.ui.input().hoverCtrl = Ctrl::List;  // no hint of its own
  EXPECT_EQ(p.state().info, kShared);
}

// `levelsinline instances` lists the same rows (slot, name) as the editor.
TEST(EditorState, TheToolListsTheSameRows) {
  Panel p(1);
  p.plug().setUserName("Me");
  p.idle();
  p.other("Bass DI");
  TrackInfo odd = info("Odd");
  odd.gainDb = 1e6f;
  p.other("Odd", &odd);
  const liui::PanelState s = p.state();
  const std::string cmd = std::string(LIL_TOOL) + " instances --json --segment " + p.seg.name();
  FILE* f = ::popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string json;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) json.append(buf, n);
  ASSERT_EQ(::pclose(f), 0) << json;
  std::size_t at = 0;
  for (std::size_t i = 0; i < s.rows.size(); ++i) {
    const std::string slot = "\"slot\": " + std::to_string(p.ui.input().rowRefs[i].slot);
    const std::size_t found = json.find(slot, at);
    ASSERT_NE(found, std::string::npos) << slot << " in " << json;
    const std::string name = "\"name\": \"" + (s.rows[i].isThis ? std::string("Me") : s.rows[i].name) + "\"";
    EXPECT_NE(json.find(name, found), std::string::npos) << name;
    at = found + 1;
  }
  EXPECT_EQ(json.find("\"slot\": ", at), std::string::npos) << "the tool lists more rows: " << json;
  EXPECT_FLOAT_EQ(s.rows[3].gainDb, 60.0f);
}

// ---- sizing ----

// The instance's view attached through the framework on a host frame while
// no X server can be reached: the editor opens idle (nothing drawn) and the
// host keeps running; its sizing rules run against the fake glue and their
// resize requests reach the frame.
struct Sized {
  plugtest::Instance driver{256, false};
  vst3::Ptr<vst3host::RunLoop> loop = vst3host::RunLoop::make();
  vst3::Ptr<vst3host::PlugFrame> frame = vst3host::PlugFrame::make(loop);
  vst3::Ptr<vst3::IPlugView> view;
  FakeGlue glue;
  LevelsInLineUI* ui = nullptr;

  // The editor's clock: stepped by the test.
  static inline double clock = 0;
  static double testClock() { return clock; }

  // `before` runs on the instance before the view is attached.
  explicit Sized(const std::function<void(LevelsInLine&)>& before = {}) {
    levelsinline::FrameBudget::shared().useClock(testClock);
    if (before) before(*driver.plug);
    view = vst3::Ptr<vst3::IPlugView>::adopt(driver.subject->controller()->createView("editor"));
    view->setFrame(frame.get());
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::setenv("DISPLAY", ":lil-no-server", 1);
    const vst3::tresult r = view->attached(reinterpret_cast<void*>(0x200001), "X11EmbedWindowID");
    display ? ::setenv("DISPLAY", saved.c_str(), 1) : ::unsetenv("DISPLAY");
    EXPECT_EQ(r, vst3::kResultOk);
    ui = editorOf(*driver.plug);
    EXPECT_NE(ui, nullptr);
    if (ui) ui->useGlue(&glue);
  }
  ~Sized() {
    if (view) view->removed();
    levelsinline::FrameBudget::shared().useClock(nullptr);
  }
  // Looks at the window every 10 ms for `seconds`.
  void lookFor(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) {
      clock += 0.01;
      ui->followParentSize();
    }
  }
  std::size_t requests() const { return frame->requests().size(); }
};

TEST(EditorSizing, NoXServerLeavesAnIdleEditorAndTheHostRunning) {
  Sized s;
  ASSERT_NE(s.ui, nullptr);
  EXPECT_FALSE(s.ui->isRunning());
  EXPECT_FALSE(s.ui->hasWindow());
  EXPECT_EQ(s.ui->boundInstance(), &s.driver.plug->editorOps());
  // The editor's timer ticks, harmlessly (this instance, made without the
  // factory, has no idle step to move onto the loop).
  EXPECT_EQ(s.loop->timerCount(), 1);
  EXPECT_EQ(s.loop->pump(true), 1);
  EXPECT_EQ(s.driver.process(256), vst3::kResultOk);  // the instance keeps processing
  EXPECT_EQ(s.view->removed(), vst3::kResultOk);
  EXPECT_EQ(editorOf(*s.driver.plug), nullptr);
  EXPECT_EQ(s.loop->timerCount(), 0);
  s.view.reset();
}

// The host opens the view at 800 x 500 while 720 x 440 is stored: after half
// a second one request for 720 x 440; the host keeps 800 x 500: accepted and
// letterboxed. A later host resize to 1000 x 700 stores 1000 x 611 with no
// request. Sizes within 16 points count as unchanged.
TEST(EditorSizing, TheHostFollowerSettlesRequestsOnceAndAdopts) {
  using Mode = levelsinline::HostFollower::Mode;
  Sized s;
  ASSERT_NE(s.ui, nullptr);
  s.glue.parentW = 800;
  s.glue.parentH = 500;
  s.lookFor(0.45);
  EXPECT_EQ(s.requests(), 0u);
  EXPECT_EQ(s.ui->hostFollower().mode(), Mode::FirstSettle);
  s.lookFor(0.1);
  ASSERT_EQ(s.requests(), 1u);
  EXPECT_EQ(s.frame->requests()[0].width, 720);
  EXPECT_EQ(s.frame->requests()[0].height, 440);
  EXPECT_EQ(s.ui->hostFollower().mode(), Mode::AskedForStored);
  s.lookFor(0.6);  // the host kept its size
  EXPECT_EQ(s.ui->hostFollower().mode(), Mode::Following);
  EXPECT_EQ(s.ui->hostFollower().committedWidth(), 800);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 720);
  EXPECT_EQ(s.requests(), 1u);

  s.glue.parentW = 1010;  // more than 16 points from what was committed: acts
  s.glue.parentH = 700;
  s.lookFor(0.6);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 1010);
  s.glue.parentW = 1000;  // within 16 points of 1010 x 700: nothing
  s.lookFor(0.6);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 1010);
  s.glue.parentW = 1000;
  s.glue.parentH = 717;  // 17 points off: adopted, height from the width
  s.lookFor(0.6);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 1000);
  EXPECT_EQ(s.driver.plug->storedEditorHeight(), 611);
  EXPECT_EQ(s.driver.plug->GetEditorWidth(), 1000);
  EXPECT_EQ(s.driver.plug->GetEditorHeight(), 611);
  EXPECT_EQ(s.requests(), 1u);

  // A container narrower than the size rule allows is adopted at the
  // rule's smallest size: a stored height below 100 points would be refused
  // by the next opening, and the host asked for the tiny size again.
  s.glue.parentW = 150;
  s.glue.parentH = 92;
  s.lookFor(0.6);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 504);
  EXPECT_EQ(s.driver.plug->storedEditorHeight(), 308);
  s.glue.parentW = 1000;
  s.glue.parentH = 611;
  s.lookFor(0.6);

  // A container that keeps changing every tenth of a second is never followed.
  for (int k = 0; k < 20; ++k) {
    s.glue.parentW = 1200 + 40 * (k % 2);
    s.lookFor(0.1);
  }
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 1000);
  EXPECT_EQ(s.requests(), 1u);
}

TEST(EditorSizing, AHostAtTheStoredSizeIsFollowedWithoutARequest) {
  Sized s;
  ASSERT_NE(s.ui, nullptr);
  s.glue.parentW = 730;  // within 16 points of 720 x 440
  s.glue.parentH = 450;
  s.lookFor(0.6);
  EXPECT_EQ(s.ui->hostFollower().mode(), levelsinline::HostFollower::Mode::Following);
  EXPECT_EQ(s.requests(), 0u);
  // While the grip drag runs nothing is followed or measured.
  s.ui->input().grip.resizing = true;
  s.glue.parentW = 2000;
  s.glue.visibleW = 99;
  s.lookFor(0.7);
  EXPECT_EQ(s.ui->hostFollower().seenWidth(), 730);
  EXPECT_EQ(s.ui->sizes().drawWidth, 720);
  s.ui->input().grip.resizing = false;
}

// The drawing sizes: the visible part, else the window's content; the surface.
TEST(EditorSizing, DrawingSizesFromTheVisiblePartOrTheWindow) {
  Sized s;
  ASSERT_NE(s.ui, nullptr);
  s.glue.surfaceW = 900;
  s.glue.surfaceH = 700;
  s.glue.visibleW = 900;
  s.glue.visibleH = 400;
  s.lookFor(0.01);
  EXPECT_EQ(s.ui->sizes().surfaceHeight, 700);
  EXPECT_EQ(s.ui->sizes().drawHeight, 400);
  EXPECT_GE(s.glue.fills, 1);
  s.glue.visible = false;
  s.glue.contentW = 640;
  s.glue.contentH = 480;
  s.lookFor(0.01);
  EXPECT_EQ(s.ui->sizes().drawWidth, 640);
  EXPECT_EQ(s.ui->sizes().drawHeight, 480);
  s.glue.contentW = 0;  // nothing known: unchanged
  s.glue.surfaceW = 0;
  s.lookFor(0.01);
  EXPECT_EQ(s.ui->sizes().drawWidth, 640);
  EXPECT_EQ(s.ui->sizes().surfaceWidth, 900);
}

// A stored size below 100 points (the follower adopts any host container of
// 2 points or more) opens the editor at 720 x 440 and leaves the stored size
// as it was.
TEST(EditorSizing, ATooSmallStoredSizeOpensAtThePanelsSize) {
  Sized s([](LevelsInLine& p) { p.storeEditorSize(50, 600); });
  ASSERT_NE(s.ui, nullptr);
  vst3::ViewRect r{};
  s.view->getSize(&r);
  EXPECT_EQ(r.getWidth(), 720);
  EXPECT_EQ(r.getHeight(), 440);
  EXPECT_EQ(s.driver.plug->storedEditorWidth(), 50);
  EXPECT_EQ(s.driver.plug->storedEditorHeight(), 600);
}

// Closing the editor while a knob is dragged ends the host gesture (after the
// UI lock is released); an open rename field is dropped with it.
TEST(EditorSizing, ClosingEndsAKnobDragsGesture) {
  Sized s;
  ASSERT_NE(s.ui, nullptr);
  vst3host::RecordingHandler handler;
  s.driver.subject->setComponentHandler(&handler);
  s.ui->input().knob.dragging = true;
  s.ui->input().knob.dragParam = 1;
  s.ui->input().rename.renaming = true;
  s.ui->input().rename.nameEdit = duzo::NameEdit{true, "Typed", 5, 5};
  ASSERT_EQ(s.view->removed(), vst3::kResultOk);
  s.view.reset();
  const auto ev = handler.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, vst3host::HandlerEvent::EndEdit);
  EXPECT_EQ(ev[0].id, 1u);
  s.driver.subject->setComponentHandler(nullptr);
}

}  // namespace
