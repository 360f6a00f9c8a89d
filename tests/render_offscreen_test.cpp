/*
 * Renders a small fixed scene off screen with NanoVG and checks the pixels read back, then checks
 * PNG writing and reading on a synthetic image. The drawing test samples three points to fix
 * colours and row order, then uses its first readback as the reference that later frames, a second
 * surface and a re-created one must equal byte for byte. The other tests cover refused sizes, a
 * pixel buffer too small for its dimensions and a missing file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ui/render/offscreen.h"
#include "ui/render/png_io.h"

namespace {

struct Px { int r, g, b, a; };

// Pixels are row-major, four bytes each, so with w = 64 the point (60, 37) starts at byte (37 * 64
// + 60) * 4 = 9712. Nothing is range-checked: x must stay below w and y within the buffer.
Px at(const std::vector<std::uint8_t>& rgba, int w, int x, int y)
{
    const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Red square in the top-left quarter, green in the bottom-right.
void drawQuarters(liui::Offscreen& off)
{
    NVGcontext* vg = off.vg();
    off.beginFrame(nvgRGB(0, 0, 255));
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, off.width() / 2.0f, off.height() / 2.0f);
    nvgFillColor(vg, nvgRGB(255, 0, 0));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRect(vg, off.width() / 2.0f, off.height() / 2.0f, off.width() / 2.0f, off.height() / 2.0f);
    nvgFillColor(vg, nvgRGB(0, 255, 0));
    nvgFill(vg);
    // The half-transparent curve brings blending into the byte comparisons. At 64x40 it stays in
    // the bottom-left quarter, clear of the sampled points.
    nvgBeginPath(vg);
    nvgCircle(vg, 10, 30, 7);
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 128));
    nvgStrokeWidth(vg, 1.5f);
    nvgStroke(vg);
    off.endFrame();
}

TEST(Offscreen, DrawsTopRowFirstAndReadsBackDeterministically)
{
    liui::Offscreen off;
    ASSERT_TRUE(off.create(64, 40)) << off.error();
    EXPECT_EQ(off.width(), 64);
    EXPECT_EQ(off.height(), 40);
    // Requires Mesa's software rasteriser, so the test fails on a GPU driver.
    EXPECT_NE(off.renderer().find("llvmpipe"), std::string::npos) << off.renderer();

    drawQuarters(off);
    std::vector<std::uint8_t> a;
    ASSERT_TRUE(off.readRGBA(a));
    ASSERT_EQ(a.size(), 64u * 40u * 4u);
    // The top-right point shows the blue background. With rows bottom first, (2, 2) would be blue
    // too, not red.
    const Px tl = at(a, 64, 2, 2), br = at(a, 64, 60, 37), tr = at(a, 64, 60, 2);
    EXPECT_EQ(tl.r, 255); EXPECT_EQ(tl.g, 0); EXPECT_EQ(tl.a, 255);
    EXPECT_EQ(br.g, 255); EXPECT_EQ(br.r, 0);
    EXPECT_EQ(tr.b, 255); EXPECT_EQ(tr.r, 0);

    drawQuarters(off);
    std::vector<std::uint8_t> b;
    ASSERT_TRUE(off.readRGBA(b));
    EXPECT_EQ(a, b);

    // A second harness in the same process (the display is shared) and a
    // re-created surface draw the same bytes.
    liui::Offscreen other;
    ASSERT_TRUE(other.create(64, 40)) << other.error();
    drawQuarters(other);
    std::vector<std::uint8_t> c;
    ASSERT_TRUE(other.readRGBA(c));
    EXPECT_EQ(a, c);
    other.destroy();
    // Here create runs on a surface that is still live, with no destroy before it.
    ASSERT_TRUE(off.create(64, 40));
    drawQuarters(off);
    ASSERT_TRUE(off.readRGBA(c));
    EXPECT_EQ(a, c);
}

TEST(Offscreen, RejectsBadSizes)
{
    liui::Offscreen off;
    EXPECT_FALSE(off.create(0, 10));
    EXPECT_FALSE(off.error().empty());
    EXPECT_EQ(off.vg(), nullptr);
    std::vector<std::uint8_t> rgba;
    EXPECT_FALSE(off.readRGBA(rgba));
}

TEST(Png, RoundTripsPixelsAndWritesSameBytes)
{
    const int w = 5, h = 3;
    std::vector<std::uint8_t> rgba(w * h * 4);
    // The bytes wrap modulo 256 (i = 7 gives 270, stored as 14), and alpha varies as well, so
    // changed colours under partial alpha would show.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t(i * 37 + 11);
    const auto dir = std::filesystem::temp_directory_path();
    const std::string p1 = (dir / "lil_png_a.png").string(), p2 = (dir / "lil_png_b.png").string();
    ASSERT_TRUE(liui::writePng(p1, w, h, rgba));
    ASSERT_TRUE(liui::writePng(p2, w, h, rgba));
    int rw = 0, rh = 0;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(liui::readPng(p1, rw, rh, back));
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back, rgba);
    std::vector<std::uint8_t> b2;
    ASSERT_TRUE(liui::readPng(p2, rw, rh, b2));
    EXPECT_EQ(b2, back);

    // Four rows of five pixels need 80 bytes; the buffer holds 60.
    EXPECT_FALSE(liui::writePng(p1, w, h + 1, rgba)); // too few pixels
    EXPECT_FALSE(liui::readPng((dir / "lil_png_missing.png").string(), rw, rh, back));
    std::remove(p1.c_str());
    std::remove(p2.c_str());
}

} // namespace
