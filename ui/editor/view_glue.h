// The editor's window questions answered for its own X11 view.
#pragma once

#include <memory>

#include "ui/editor/window_glue.h"

// `display` is the view's Xlib connection and `window` its X window; a null
// display or window 0 gives a glue whose every answer is "unknown".
std::unique_ptr<EditorWindowGlue> makeViewGlue(void* display, unsigned long window);
