#pragma once
// PNG files of RGBA images (8 bits per channel, top row first).

#include <cstdint>
#include <string>
#include <vector>

namespace liui {

// Encodes the image as PNG file bytes; false if rgba is too short. The same
// pixels always give the same bytes.
bool encodePng(int width, int height, const std::vector<std::uint8_t>& rgba,
               std::vector<std::uint8_t>& png);

// Writes the image; false if rgba is too short or the file cannot be written
// completely (every write and the close are checked).
bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgba);

// Reads any PNG as RGBA; false if the file is missing or not a PNG.
bool readPng(const std::string& path, int& width, int& height,
             std::vector<std::uint8_t>& rgba);

} // namespace liui
