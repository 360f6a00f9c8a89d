// The editor hooks of the instance: opening and closing the window, and the
// size rules the host and the editor follow (the panel keeps its 720 x 440
// aspect within 504 to 2304 points).
#include "plugin/LevelsInLine.h"

#include "plugin/EditorSize.h"
#include "ui/editor/LevelsInLineUI.h"

using levelsinline::clampEditorWidth;
using levelsinline::editorHeightFor;

void* LevelsInLine::OpenWindow(void* parent) {
  if (editor != nullptr) CloseWindow();
  int w = editorWidth.load(), h = editorHeight.load();
  if (w < 100 || h < 100) {
    w = 720;
    h = 440;
  }
  SetEditorSize(w, h);
  // An X11 host always gives its window; without one there is nothing to
  // embed in (no wrapper view on X11).
  if (parent == nullptr) return nullptr;
  editor = new LevelsInLineUI();
  editor->Open(parent, w, h, this);
  return parent;
}

void LevelsInLine::CloseWindow() {
  SetEditorSize(editorWidth.load(), editorHeight.load());
  if (editor == nullptr) return;
  editor->Close();
  delete editor;
  editor = nullptr;
}

void LevelsInLine::OnEditorTimer() {
  if (editor != nullptr) editor->tick();
}

void LevelsInLine::OnEditorFdReady() {
  if (editor != nullptr) editor->processEvents();
}

bool LevelsInLine::OnKeyDown(char16_t key, int keyCode, int modifiers) {
  return editor != nullptr && editor->onHostKey(true, key, keyCode, modifiers);
}

bool LevelsInLine::OnKeyUp(char16_t key, int keyCode, int modifiers) {
  return editor != nullptr && editor->onHostKey(false, key, keyCode, modifiers);
}

int LevelsInLine::GetEditorFd() const { return editor != nullptr ? editor->connectionFd() : -1; }

bool LevelsInLine::ConstrainEditorResize(int& width, int& height) const {
  const int w = clampEditorWidth(width);
  const int h = editorHeightFor(w);
  const bool acceptable = w == width && h == height;
  width = w;
  height = h;
  return acceptable;
}

bool LevelsInLine::requestEditorResize(int width, int) {
  const int w = clampEditorWidth(width);
  const int h = editorHeightFor(w);
  if (w == editorWidth.load() && h == editorHeight.load()) return false;
  storeEditorSize(w, h);
  EditorResizeFromUI(w, h, true);
  return true;
}
