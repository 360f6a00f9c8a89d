// The OpenGL 2 back end of NanoVG. No function loader is needed on Linux:
// glvnd's libraries export the GL 2.1 entry points directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

namespace {

// NanoVG uploads each frame's vertices with glBufferData, which makes the
// driver allocate a new store of that size (and free the old one) every
// frame: with a software rasteriser that is a fresh heap block, page faults
// and a copy each time. The vertex buffer instead keeps its store, grown
// when a frame needs more, and each frame's vertices overwrite its start.
void keepStoreBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  GLint capacity = 0;
  glGetBufferParameteriv(target, GL_BUFFER_SIZE, &capacity);
  if (size > capacity) {
    GLsizeiptr grown = capacity > 0 ? capacity : 64 * 1024;
    while (grown < size) grown *= 2;
    glBufferData(target, grown, nullptr, usage);
  }
  glBufferSubData(target, 0, size, data);
}

}  // namespace

#define glBufferData keepStoreBufferData
#define NANOVG_GL2_IMPLEMENTATION
#include "nanovg_gl.h"
#undef glBufferData
