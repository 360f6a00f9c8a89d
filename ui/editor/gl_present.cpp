/*
 * Holds at most one frame in flight: submit() replaces any earlier one, finished() polls its
 * fence, and present() or drop() releases it.
 */
#include "ui/editor/gl_present.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

void GlPresenter::submit() {
  drop();
  fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // the renderer starts now, not at the swap
  pending_ = true;
}

bool GlPresenter::finished() {
  if (!pending_) return false;
  if (!fence_) return true;
  const GLenum r = glClientWaitSync(static_cast<GLsync>(fence_), 0, 0);
  // A failed wait counts as finished, so an error cannot leave the caller polling forever.
  return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED || r == GL_WAIT_FAILED;
}

void GlPresenter::present(void* display, unsigned long window) {
  if (!pending_) return;
  glXSwapBuffers(static_cast<Display*>(display), window);
  drop();
}

void GlPresenter::drop() {
  if (fence_) glDeleteSync(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  pending_ = false;
}
