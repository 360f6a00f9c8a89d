/*
 * Copies Pugl's OpenGL back end and replaces its leave step, so that finishing an expose does not
 * present the picture.
 */
#include "ui/pugl/gl_backend.h"

extern "C" {
#include <pugl/gl.h>

#include "types.h"  // Pugl's own: the back end record
}

namespace {

PuglStatus leaveWithoutSwap(PuglView* view, const PuglExposeEvent*) {
  // Pugl's own leave swaps buffers only when it is given an expose event, hence the null.
  return puglGlBackend()->leave(view, nullptr);
}

}  // namespace

const PuglBackend* lilGlBackendPresentedByCaller() {
  static const PuglBackend backend = [] {
    PuglBackend b = *puglGlBackend();
    b.leave = leaveWithoutSwap;
    return b;
  }();
  return &backend;
}
