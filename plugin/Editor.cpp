// The editor hooks of the instance: opening and closing the window, and the
// size rules the host and the editor follow (the panel keeps its 720 x 440
// aspect within 504 to 2304 points).
#include "plugin/LevelsInLine.h"

#include "ui/editor/LevelsInLineUI.h"

namespace {

constexpr int kMinEditorWidth = 504;
constexpr int kMaxEditorWidth = 2304;

// Height for a width, in the panel's aspect, halves upward; single precision
// as the size rule states it.
int heightFor(int width) {
  const int h = static_cast<int>(static_cast<float>(width) * 440.0f / 720.0f + 0.5f);
  return h < 1 ? 1 : h;
}

int clampWidth(int w) { return w < kMinEditorWidth ? kMinEditorWidth : (w > kMaxEditorWidth ? kMaxEditorWidth : w); }

}  // namespace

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
  if (editor != nullptr) editor->tick(0);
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
  const int w = clampWidth(width);
  const int h = heightFor(w);
  const bool acceptable = w == width && h == height;
  width = w;
  height = h;
  return acceptable;
}

bool LevelsInLine::requestEditorResize(int width, int) {
  const int w = clampWidth(width);
  const int h = heightFor(w);
  if (w == editorWidth.load() && h == editorHeight.load()) return false;
  storeEditorSize(w, h);
  EditorResizeFromUI(w, h, true);
  return true;
}
