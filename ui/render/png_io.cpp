#include "ui/render/png_io.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace liui {

bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgba)
{
    if (width <= 0 || height <= 0) return false;
    if (rgba.size() < std::size_t(width) * std::size_t(height) * 4) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool readPng(const std::string& path, int& width, int& height,
             std::vector<std::uint8_t>& rgba)
{
    int w = 0, h = 0, comp = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (!data) return false;
    rgba.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(data);
    width = w;
    height = h;
    return true;
}

} // namespace liui
