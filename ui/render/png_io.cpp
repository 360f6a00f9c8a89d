/*
 * Converts RGBA pixel vectors to PNG and back, in memory or on disk, through stb's single-header
 * libraries, whose implementations are compiled here with internal linkage. Writing a file encodes
 * the whole image in memory first, so bad dimensions or a short buffer fail before the file is
 * opened.
 */
#include "ui/render/png_io.h"

#include <cstdio>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace liui {

bool encodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
               std::vector<std::uint8_t>& png)
{
    png.clear();
    if (width <= 0 || height <= 0) return false;
    // Widened before multiplying, so the product is not computed in int: 720 x 440 needs 1267200
    // bytes. Extra bytes are ignored.
    if (rgba.size() < std::size_t(width) * std::size_t(height) * 4) return false;
    auto sink = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    return stbi_write_png_to_func(sink, &png, width, height, 4, rgba.data(), width * 4) != 0;
}

bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgba)
{
    // stb's own file writer ignores failed writes: encode, then write with
    // every step checked, so a full disk is not reported as success.
    std::vector<std::uint8_t> png;
    if (!encodePng(width, height, rgba, png)) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands left of && so the file is closed even after a short write.
    return std::fclose(f) == 0 && written;
}

bool readPng(const std::string& path, int& width, int& height,
             std::vector<std::uint8_t>& rgba)
{
    int w = 0, h = 0, comp = 0;
    // On failure the caller's outputs keep their old values.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (!data) return false;
    rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(data);
    width = w;
    height = h;
    return true;
}

} // namespace liui
