// Pugl's OpenGL back end for X11, except that it never swaps buffers by
// itself: Pugl's own back end presents the picture at the end of every
// expose, which makes the UI thread wait there until the renderer has
// finished the frame. With this one the editor decides when to present (once
// the renderer is done), and an expose only tells it to draw again.
#pragma once

extern "C" {
#include <pugl/pugl.h>
}

const PuglBackend* lilGlBackendPresentedByCaller();
