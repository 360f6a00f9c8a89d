// The tools' pictures as files: drawn, carrying their figures as PNG text,
// and written whole or not at all.
#pragma once

#include <string>

#include "options.h"
#include "plot/capture_picture.h"
#include "plot/picture_png.h"

namespace tools {

// --scale for the pictures: 1 is 1200 x 600 pixels for a capture.
Option pictureScaleOption(double& scale);

// Draws the capture into a PNG at `path`; empty when written, else why not.
std::string writeCapturePicture(Painter& painter, const CapturePicture& p, double scale, const std::string& path);

// Writes PNG bytes at `path` under a temporary name first; empty when
// written, else why not.
std::string writePictureFile(const std::vector<std::uint8_t>& png, const std::string& path);

}  // namespace tools
