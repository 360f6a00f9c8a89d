// The editor hooks of the instance: opening and closing the bundle's editor,
// driving it from the host's run loop, and the size rules the host and the
// editor follow (the panel keeps its 720 x 440 aspect within 504 to 2304
// points).
#include "plugin/EditorSize.h"
#include "iplug/ThreadRules.h"
#include "plugin/LevelsInLine.h"

using levelsinline::clampEditorWidth;
using levelsinline::editorHeightFor;

void* LevelsInLine::OpenWindow(void* parent) {
  IPLUG_REQUIRE_UI_LOCK(*this);
  if (editor) CloseWindow();
  int w = editorWidth.load(), h = editorHeight.load();
  if (w < 100 || h < 100) {
    w = levelsinline::kPanelWidth;
    h = levelsinline::kPanelHeight;
  }
  SetEditorSize(w, h);
  // An X11 host always gives its window; without one there is nothing to
  // embed in (no wrapper view on X11). Without an editor (the instance's
  // library alone) there is no view.
  const levelsinline::EditorFactory make = levelsinline::editorFactory();
  if (parent == nullptr || make == nullptr) return nullptr;
  editor = make(editorPort);
  if (editor) editor->Open(parent, w, h);
  return editor ? parent : nullptr;
}

void LevelsInLine::CloseWindow() {
  IPLUG_REQUIRE_UI_LOCK(*this);
  SetEditorSize(editorWidth.load(), editorHeight.load());
  if (!editor) return;
  editor->Close();
  editor.reset();
}

void LevelsInLine::OnEditorTimer() {
  IPLUG_REQUIRE_UI_LOCK(*this);
  if (editor) editor->tick();
}

void LevelsInLine::OnEditorFdReady() {
  IPLUG_REQUIRE_UI_LOCK(*this);
  if (editor) editor->processEvents();
}

bool LevelsInLine::OnKeyDown(char16_t key, int keyCode, int modifiers) {
  return editor && editor->onHostKey(true, key, keyCode, modifiers);
}

bool LevelsInLine::OnKeyUp(char16_t key, int keyCode, int modifiers) {
  return editor && editor->onHostKey(false, key, keyCode, modifiers);
}

int LevelsInLine::GetEditorFd() const { return editor ? editor->connectionFd() : -1; }

bool LevelsInLine::ConstrainEditorResize(int& width, int& height) const {
  const int w = clampEditorWidth(width);
  const int h = editorHeightFor(w);
  const bool acceptable = w == width && h == height;
  width = w;
  height = h;
  return acceptable;
}

void LevelsInLine::storeEditorSize(int w, int h) {
  editorWidth.exchange(w);
  editorHeight.exchange(h);
  SetEditorSize(w, h);
}

bool LevelsInLine::requestEditorResize(int width, int) {
  const int w = clampEditorWidth(width);
  const int h = editorHeightFor(w);
  if (w == editorWidth.load() && h == editorHeight.load()) return false;
  editorWidth.exchange(w);
  editorHeight.exchange(h);
  EditorResizeFromUI(w, h);  // reports the size and asks the host for it
  return true;
}

void LevelsInLine::askHostForStoredSize(int containerWidth, int containerHeight) {
  // The view's size is the container's until the host answers.
  SetEditorSize(containerWidth, containerHeight);
  EditorResizeFromUI(editorWidth.load(), editorHeight.load());
}

void LevelsInLine::adoptEditorSize(int width, int) {
  // A container narrower than the rule allows would store a size the next
  // opening refuses (and the host would be asked for it again).
  const int w = clampEditorWidth(width);
  storeEditorSize(w, editorHeightFor(w));
}
