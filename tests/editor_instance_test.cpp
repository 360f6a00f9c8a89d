// The editor's input logic on a real LevelsInLine through the instance's own
// EditorOps, as the editor window drives it: events handled under the
// instance's UI lock, host gestures recorded by a component handler, sizes
// requested from the instance (whose host gave its view 2 pixels per point),
// a rename delivered to its naming.
#include <gtest/gtest.h>

#include <vector>

#include "plugin_fixture.h"
#include "ui/editor/input_router.h"

using namespace levelsinline;
using Ctrl = liui::PanelState::Ctrl;
using vst3host::HandlerEvent;

namespace {

struct P {
  float x, y;
};
const P kKnob0{50, 70}, kMode1{150, 172}, kLock{340, 172}, kRowName{150, 278}, kRowCapture{670, 278},
    kGrip{710, 430};

struct Panel {
  vst3host::RecordingHandler handler;  // outlives the instance
  plugtest::Instance driver{256, false};
  LevelsInLine& plug = *driver.plug;
  EditorInput in;
  EditorOps& ops = plug.editorOps();
  vst3::Ptr<vst3::IPlugView> view;
  double t = 100;

  Panel() {
    driver.subject->setComponentHandler(&handler);
    // The host gives the view 2 pixels per point.
    view = vst3::Ptr<vst3::IPlugView>::adopt(driver.subject->controller()->createView("editor"));
    vst3::queryInterface<vst3::IPlugViewContentScaleSupport>(view.get())->setContentScaleFactor(2);
    in.hitMap.addKnob({20, 40, 60, 60}, kTrim);
    for (int k = 0; k < 3; ++k) in.hitMap.add(Ctrl::Mode, {float(120 + 30 * k), 160, 30, 24}, k);
    in.hitMap.add(Ctrl::Lock, {310, 160, 60, 24}, -1);
    in.hitMap.add(Ctrl::List, {12, 266, 696, 144}, -1);
    in.hitMap.add(Ctrl::RowName, {86, 266, 176, 24}, 0);
    in.hitMap.add(Ctrl::RowCapture, {634, 269, 74, 18}, 0);
    in.hitMap.add(Ctrl::Resize, {704, 426, 16, 14}, -1);
    // The instance's own row is the only one listed (its slot's row is not
    // published: no idle step runs).
    in.rowRefs = {RowRef{-1, 0, true, 0, false}};
  }
  // One event as the window handles it: under the instance's UI lock.
  template <typename F>
  void event(F f) {
    auto lock = plug.LockUI();
    f();
  }
  void press(P p, double dt = 1.0) {
    t += dt;
    event([&] { in.buttonPress(&ops, 0, t, p.x, p.y); });
  }
  void release() {
    event([&] { in.buttonRelease(&ops, 0); });
  }
  void move(float x, float y, bool shift = false) {
    event([&] { in.motion(&ops, x, y, shift); });
  }
};

std::vector<HandlerEvent::Kind> kinds(const std::vector<HandlerEvent>& events) {
  std::vector<HandlerEvent::Kind> k;
  for (const auto& e : events) {
    if (e.kind != HandlerEvent::SetDirty) k.push_back(e.kind);
  }
  return k;
}

}  // namespace

TEST(EditorOnInstance, KnobDragAndResetReachTheHostAsOneGesturePairEach) {
  Panel ed;
  vst3host::RecordingHandler& host = ed.handler;
  iplug::IParam* trim = ed.plug.GetParam(kTrim);
  trim->SetNormalized(0.25);

  {
    auto lock = ed.plug.LockUI();
    ed.in.buttonPress(&ed.ops, 0, ed.t, kKnob0.x, kKnob0.y);
    EXPECT_EQ(host.count(HandlerEvent::BeginEdit), 0) << "no host call while our lock is held";
  }
  EXPECT_EQ(host.count(HandlerEvent::BeginEdit), 1);
  ed.move(kKnob0.x, kKnob0.y - 80);
  EXPECT_NEAR(trim->GetNormalized(), 0.75, 1e-6);
  ed.move(kKnob0.x, kKnob0.y - 80, true);
  EXPECT_NEAR(trim->GetNormalized(), 0.35, 1e-6);
  ed.release();
  ed.press(kKnob0, 0.2);  // the second press of a double click: back to the default
  ed.release();
  EXPECT_NEAR(trim->GetNormalized(), trim->GetDefault(true), 1e-9);

  using K = HandlerEvent::Kind;
  EXPECT_EQ(kinds(host.events()), (std::vector<K>{K::BeginEdit, K::PerformEdit, K::PerformEdit, K::EndEdit,
                                                   K::BeginEdit, K::PerformEdit, K::EndEdit}));
  for (const auto& e : host.events()) {
    if (e.kind != HandlerEvent::SetDirty) {
      EXPECT_EQ(e.id, vst3::ParamID(kTrim));
    }
  }
  EXPECT_NEAR(host.events()[1].value, 0.75, 1e-6);

  // Closing during a drag ends the gesture.
  host.clear();
  ed.press(kKnob0);
  ed.event([&] { ed.in.close(&ed.ops); });
  ed.release();
  EXPECT_EQ(kinds(host.events()), (std::vector<K>{K::BeginEdit, K::EndEdit}));
}

TEST(EditorOnInstance, ControlsActOnTheInstance) {
  Panel ed;
  ed.press(kMode1);
  EXPECT_EQ(ed.plug.snapshot().mode, int32_t(vuvir::Mode::Percussive));
  ed.press(kRowCapture);
  EXPECT_EQ(ed.plug.snapshot().capture, 1);
  ed.press(kLock);
  EXPECT_TRUE(ed.plug.locked());
  ed.press(kLock);
  EXPECT_FALSE(ed.plug.locked());
}

TEST(EditorOnInstance, GripRequestsPointSizesTheInstanceLimits) {
  Panel ed;
  ed.press(kGrip);
  ed.move(kGrip.x - 2000, kGrip.y);  // zoom 0.7 at 2 px per point: 252 x 154 asked, limited to 504 x 308
  EXPECT_EQ(ed.plug.storedEditorWidth(), 504);
  EXPECT_EQ(ed.plug.storedEditorHeight(), 308);
  ed.move(kGrip.x + 5000, kGrip.y);  // zoom 3.2: 1152 x 704 points
  EXPECT_EQ(ed.plug.storedEditorWidth(), 1152);
  EXPECT_EQ(ed.plug.storedEditorHeight(), 704);
  ed.release();
  ed.move(kGrip.x, kGrip.y);
  EXPECT_EQ(ed.plug.storedEditorWidth(), 1152);
}

TEST(EditorOnInstance, RenamingTheOwnRowNamesTheInstance) {
  Panel ed;
  const std::string before = ed.plug.displayName();
  ed.press(kRowName);
  ed.press(kRowName, 0.1);
  ASSERT_TRUE(ed.in.rename.renaming);
  EXPECT_EQ(ed.in.rename.nameEdit.text, before);
  ed.event([&] {
    ed.in.text("  Lead Vox ");
    ed.in.keyPress(&ed.ops, EditKey::Return, false, false);
  });
  EXPECT_EQ(ed.plug.displayName(), "Lead Vox");

  // Cleared: the instance falls back to the name it had.
  ed.press(kRowName);
  ed.press(kRowName, 0.1);
  ed.event([&] {
    ed.in.keyPress(&ed.ops, EditKey::Backspace, false, false);
    ed.in.keyPress(&ed.ops, EditKey::Return, false, false);
  });
  EXPECT_EQ(ed.plug.displayName(), before);
}
