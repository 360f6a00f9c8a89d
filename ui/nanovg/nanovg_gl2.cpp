// The OpenGL 2 back end of NanoVG. No function loader is needed on Linux:
// glvnd's libraries export the GL 2.1 entry points directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"
#define NANOVG_GL2_IMPLEMENTATION
#include "nanovg_gl.h"
