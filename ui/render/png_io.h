#pragma once
// PNG files of RGBA images (8 bits per channel, top row first).

#include <cstdint>
#include <string>
#include <vector>

namespace liui {

// Writes the image; false if rgba is too short or the file cannot be written.
// The same pixels always give the same file bytes.
bool writePng(const std::string& path, int width, int height,
              const std::vector<std::uint8_t>& rgba);

// Reads any PNG as RGBA; false if the file is missing or not a PNG.
bool readPng(const std::string& path, int& width, int& height,
             std::vector<std::uint8_t>& rgba);

} // namespace liui
