/*
 * Gives NanoVG an OpenGL 2.1 context on an EGL pbuffer, so that frames can be drawn without a
 * window and read back as RGBA bytes. Creating acquires the shared display, then makes the
 * surface, the context and the NanoVG context in turn; destroying undoes this and gives the
 * display back. A frame is begun, drawn through the NanoVG context and ended before its pixels are
 * read. The display and its user count are plain globals without a lock.
 */
#include "ui/render/offscreen.h"

#include <cstring>

// Has to come before the GL headers: NanoVG's GL2 renderer calls shader and buffer functions
// directly and needs their prototypes.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#define NANOVG_GL2
#include "nanovg_gl.h"

namespace liui {

namespace {

// One EGL display serves every Offscreen of the process; eglTerminate would
// destroy the others' contexts, so it is terminated with the last user.
EGLDisplay gDisplay = EGL_NO_DISPLAY;
// Counts successful acquireDisplay calls not yet released; gDisplay is valid while it is above 0.
int gDisplayUsers = 0;

// Matches whole names in a space-separated list. A plain substring search would find
// "EGL_EXT_platform" inside "EGL_EXT_platform_device"; here the character after the match must be
// a space or the end. A null list counts as empty.
bool hasExtension(const char* list, const char* name)
{
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

// Prefers Mesa's software device, so a machine with a GPU renders the same
// pixels as one without; falls back to the surfaceless platform. Never the
// default display: Mesa would look for an X server.
EGLDisplay openDisplay()
{
    // Asking without a display returns the client extensions, which are needed before a display
    // can be chosen. The result may be null where EGL does not support such a query.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;

    if (hasExtension(client, "EGL_EXT_device_enumeration") &&
        hasExtension(client, "EGL_EXT_platform_device")) {
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
            eglGetProcAddress("eglQueryDevicesEXT"));
        auto queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
            eglGetProcAddress("eglQueryDeviceStringEXT"));
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (queryDevices && queryDeviceString && queryDevices(16, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                const char* ext = queryDeviceString(devices[i], EGL_EXTENSIONS);
                if (!hasExtension(ext, "EGL_MESA_device_software")) continue;
                EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                // A software device that fails to initialise is passed over, and the loop tries
                // the next one before the surfaceless platform gets its turn.
                if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
            }
        }
    }
    if (hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay acquireDisplay()
{
    // A failed opening leaves the count at 0, so the next caller tries again.
    if (gDisplayUsers == 0) gDisplay = openDisplay();
    if (gDisplay == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    ++gDisplayUsers;
    return gDisplay;
}

void releaseDisplay()
{
    if (gDisplayUsers <= 0) return;
    if (--gDisplayUsers == 0) {
        eglTerminate(gDisplay);
        eglReleaseThread();
        gDisplay = EGL_NO_DISPLAY;
    }
}

} // namespace

Offscreen::~Offscreen() { destroy(); }

// Also cleans up after a create that stopped halfway, so each handle is checked on its own. error_
// is left alone, which lets create set its message before calling this.
void Offscreen::destroy()
{
    // display_ stands for one counted use of the shared display, so a second call returns here and
    // does not release it twice.
    if (!display_) return;
    EGLDisplay d = static_cast<EGLDisplay>(display_);
    // NanoVG deletes its textures, buffers and shaders through GL, so its context must be current
    // at this point.
    if (vg_ && makeCurrent()) nvgDeleteGL2(vg_);
    vg_ = nullptr;
    // EGL puts off destroying a context or surface that is still current, so both are unbound
    // first.
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(d, static_cast<EGLContext>(context_));
    if (surface_) eglDestroySurface(d, static_cast<EGLSurface>(surface_));
    context_ = nullptr;
    surface_ = nullptr;
    display_ = nullptr;
    width_ = height_ = 0;
    renderer_.clear();
    releaseDisplay();
}

bool Offscreen::create(int width, int height)
{
    destroy();
    error_.clear();
    if (width <= 0 || height <= 0) {
        error_ = "surface size must be positive";
        return false;
    }
    EGLDisplay d = acquireDisplay();
    if (d == EGL_NO_DISPLAY) {
        error_ = "no EGL display (Mesa's software device or surfaceless platform)";
        return false;
    }
    // Stored at once so that destroy() gives the display back on each of the failures below.
    display_ = d;

    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = "EGL cannot bind desktop OpenGL";
        destroy();
        return false;
    }
    // The stencil bits are needed by NanoVG, which fills concave shapes through the stencil buffer
    // and is created with stencil strokes below.
    const EGLint configAttrs[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_STENCIL_SIZE, 8,
        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(d, configAttrs, &config, 1, &configs) || configs < 1) {
        error_ = "no RGBA8 + stencil8 OpenGL pbuffer config";
        destroy();
        return false;
    }
    const EGLint surfaceAttrs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, surfaceAttrs);
    if (s == EGL_NO_SURFACE) {
        error_ = "cannot create a pbuffer surface";
        destroy();
        return false;
    }
    surface_ = s;
    const EGLint contextAttrs[] = {
        EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttrs);
    if (c == EGL_NO_CONTEXT) {
        error_ = "cannot create an OpenGL 2.1 context";
        destroy();
        return false;
    }
    context_ = c;
    if (!makeCurrent()) {
        error_ = "cannot make the context current";
        destroy();
        return false;
    }
    width_ = width;
    height_ = height;
    if (const GLubyte* r = glGetString(GL_RENDERER)) renderer_ = reinterpret_cast<const char*>(r);

    vg_ = nvgCreateGL2(NVG_ANTIALIAS | NVG_STENCIL_STROKES);
    if (!vg_) {
        error_ = "cannot create the NanoVG context";
        destroy();
        return false;
    }
    return true;
}

bool Offscreen::makeCurrent()
{
    if (!display_ || !surface_ || !context_) return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_),
                          static_cast<EGLSurface>(surface_),
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void Offscreen::beginFrame(NVGcolor clear)
{
    if (!vg_ || !makeCurrent()) return;
    glViewport(0, 0, width_, height_);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The frame is sized in pixels with a pixel ratio of 1, so any scaling to design units is up
    // to the caller.
    nvgBeginFrame(vg_, float(width_), float(height_), 1.0f);
}

void Offscreen::endFrame()
{
    if (!vg_ || !makeCurrent()) return;
    nvgEndFrame(vg_);
}

bool Offscreen::readRGBA(std::vector<std::uint8_t>& rgba)
{
    if (!vg_ || !makeCurrent()) return false;
    const std::size_t row = std::size_t(width_) * 4;
    std::vector<std::uint8_t> raw(row * std::size_t(height_));
    // Waits until the drawing is complete before the pixels are fetched.
    glFinish();
    while (glGetError() != GL_NO_ERROR) {} // drop errors left by earlier drawing
    // Rows are packed without padding, to match the row size of width times 4 bytes used for the
    // buffer and the copy.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL's first row is the bottom one.
    rgba.resize(raw.size());
    // Turns the picture over: at a height of 440, output row 0 comes from raw row 439. The
    // caller's vector is touched only after a successful read.
    for (int y = 0; y < height_; ++y)
        std::memcpy(rgba.data() + std::size_t(y) * row,
                    raw.data() + std::size_t(height_ - 1 - y) * row, row);
    return true;
}

} // namespace liui
