#pragma once
// An offscreen drawing surface: an OpenGL 2.1-compatible context on Mesa's
// software renderer through EGL, needing no window and no X server, with a
// NanoVG context on it. Rendering is deterministic for a given Mesa version,
// so tests can compare pixels and PNGs can be reproduced byte for byte.
//
// Typical use:
//   liui::Offscreen off;
//   if (!off.create(720, 440)) { /* off.error() says why */ }
//   off.beginFrame(nvgRGB(10, 12, 15));   // clears, nvgBeginFrame(w, h, 1)
//   ... draw with off.vg() ...
//   off.endFrame();                        // nvgEndFrame
//   std::vector<uint8_t> rgba; off.readRGBA(rgba);
//   liui::writePng("out.png", off.width(), off.height(), rgba);
//
// Single-threaded: use an Offscreen on the thread that created it.

#include <cstdint>
#include <string>
#include <vector>

#include "nanovg.h"

namespace liui {

class Offscreen {
public:
    Offscreen() = default;
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    // Creates the context, a width x height pixel surface and the NanoVG
    // context (antialiased, stencil strokes). Calling it again replaces the
    // previous surface; fonts must then be loaded again. False on failure,
    // with error() telling why; the object is then empty.
    bool create(int width, int height);
    void destroy();

    NVGcontext* vg() const { return vg_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& error() const { return error_; }
    // GL_RENDERER of the context ("llvmpipe ..."), empty before create().
    const std::string& renderer() const { return renderer_; }

    // Makes the context current, sets the viewport to the whole surface,
    // clears colour, depth and stencil to `clear` and begins a NanoVG frame
    // of width x height with pixel ratio 1.
    void beginFrame(NVGcolor clear);
    void endFrame();

    // Reads the surface back as width*height*4 bytes RGBA, top row first.
    bool readRGBA(std::vector<std::uint8_t>& rgba);

private:
    bool makeCurrent();

    void* display_ = nullptr;   // EGLDisplay
    void* surface_ = nullptr;   // EGLSurface
    void* context_ = nullptr;   // EGLContext
    NVGcontext* vg_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::string error_;
    std::string renderer_;
};

} // namespace liui
