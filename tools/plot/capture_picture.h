// The picture of one capture: the 10 ms block levels over the file's time,
// what the meter and the analysis made of each, the figures the decision was
// taken from and the decision itself. Drawn with NanoVG in the panel's type
// and colours, in design units of a 1200 x 600 picture.
#pragma once

#include <string>
#include <vector>

#include "nanovg.h"
#include "tools/capture_result.h"
#include "ui/type/type_styles.h"

namespace tools {

struct CapturePicture {
  std::string file;  // as the user named it
  int sampleRate = 0;
  int channels = 0;
  vuvir::Settings settings;
  tools::CaptureRun run;
  tools::LevelTrace trace;
};

inline constexpr float kPictureWidth = 1200;
inline constexpr float kPictureHeight = 600;

// Where things are drawn, in design units: the tests look for pixels there.
struct PlotFrame {
  float x0, y0, x1, y1;  // the level plot's area
  double seconds;        // time at x1
  double topDb, bottomDb;
  float xAt(double t) const { return x0 + static_cast<float>(t / seconds) * (x1 - x0); }
  float yAt(double db) const { return y0 + static_cast<float>((topDb - db) / (topDb - bottomDb)) * (y1 - y0); }
};
PlotFrame levelFrame(const CapturePicture& p);

// The decision plane's inset: density 0..1 across, spread 0..maxSpreadDb up.
struct PlaneFrame {
  float x0, y0, x1, y1;
  double maxSpreadDb;
  float xAt(double density) const { return x0 + static_cast<float>(density) * (x1 - x0); }
  float yAt(double spreadDb) const { return y1 - static_cast<float>(spreadDb / maxSpreadDb) * (y1 - y0); }
};
PlaneFrame planeFrame(const CapturePicture& p);

// The figures listed beside the plot, in order: a label and its value as
// drawn ("RMS", "-20.3 dB"). The PNG carries them as text too.
struct Figure {
  std::string label;
  std::string value;
};
std::vector<Figure> pictureFigures(const CapturePicture& p);

// Draws the picture into the current frame (the caller has scaled it);
// `pixelsPerUnit` sets how finely the levels are drawn.
void drawCapturePicture(NVGcontext* vg, const duzo::PanelFonts& fonts, const CapturePicture& p,
                        float pixelsPerUnit);

}  // namespace tools
