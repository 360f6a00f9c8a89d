/*
 * Turns a capture into a PNG in memory and then writes it through a temporary file, so a failed
 * drawing never touches a picture already at the path. Errors come back as text, and an empty
 * string means success.
 */
#include "picture_file.h"

#include "file_io.h"
#include "plot/plot_common.h"

namespace tools {

Option pictureScaleOption(double& scale) {
  return scaleOption(scale, "pixels per unit of the pictures, above 0 and at most 8\n(default 1: a capture is 1200 x 600 pixels)");
}

std::string writePictureFile(const std::vector<std::uint8_t>& png, const std::string& path) {
  std::string why;
  if (writeWholeAtomic(path.c_str(), png.data(), png.size(), why) == WriteStatus::Ok) return {};
  return "cannot write '" + path + "': " + why;
}

std::string writeCapturePicture(Painter& painter, const CapturePicture& p, double scale, const std::string& path) {
  std::vector<std::pair<std::string, std::string>> text = {{"Title", baseName(p.file)},
                                                           {"Software", "levelsinline analyze"}};
  // The same list the picture shows goes into the PNG's text, one "Figure" entry each, so the two
  // cannot differ.
  for (const Figure& f : pictureFigures(p)) text.push_back({"Figure", f.label + ": " + f.value});
  std::vector<std::uint8_t> png;
  const auto draw = [&p](NVGcontext* vg, const duzo::PanelFonts& fonts, float pixelsPerUnit) {
    drawCapturePicture(vg, fonts, p, pixelsPerUnit);
  };
  if (!painter.paintPng(kPictureWidth, kPictureHeight, static_cast<float>(scale), draw, text, png))
    return "cannot draw '" + path + "': " + painter.error();
  return writePictureFile(png, path);
}

}  // namespace tools
