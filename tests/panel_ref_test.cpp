// Reference images of the panel: every tests/panel_ref/NAME.png (or
// NAME@2x.png for scale 2) is the drawing of NAME.json. A pixel may differ
// by a few levels per channel (rasteriser rounding); a changed design fails
// and leaves the actual image in the build tree. After an intended design
// change, regenerate with: bash tests/panel_ref/regenerate.sh
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panel_image.h"
#include "state_json.h"
#include "ui/render/png_io.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannelTolerance = 6;
// Share of pixels allowed beyond the channel tolerance (antialiased edges
// of a different Mesa build).
constexpr double kOutlierShare = 0.001;

}  // namespace

TEST(PanelReference, ImagesMatch) {
  const fs::path dir = LIL_PANEL_REF_DIR;
  const fs::path actualDir = fs::path(LIL_PANEL_ACTUAL_DIR);
  std::vector<fs::path> pngs;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") pngs.push_back(e.path());
  std::sort(pngs.begin(), pngs.end());
  ASSERT_FALSE(pngs.empty()) << "no reference images in " << dir;

  liui::PanelImage image;
  for (const auto& png : pngs) {
    std::string stem = png.stem().string();
    float scale = 1;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) {
      scale = 2;
      stem.resize(stem.size() - 3);
    }
    SCOPED_TRACE(png.filename().string());
    std::ifstream in(dir / (stem + ".json"), std::ios::binary);
    ASSERT_TRUE(in) << "no state file for " << png;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    liui::PanelState state;
    std::string err;
    ASSERT_TRUE(liui::readStateJson(text, state, err)) << err;

    std::vector<std::uint8_t> want, got;
    int w = 0, h = 0;
    ASSERT_TRUE(liui::readPng(png.string(), w, h, want));
    ASSERT_TRUE(image.render(state, scale, nullptr, got)) << image.error();
    ASSERT_EQ(w, image.width());
    ASSERT_EQ(h, image.height());

    std::size_t outliers = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(got[i + c]) - int(want[i + c])));
      outliers += d > kChannelTolerance ? 1 : 0;
    }
    const std::size_t allowed = static_cast<std::size_t>(kOutlierShare * double(w) * double(h));
    if (outliers > allowed) {
      fs::create_directories(actualDir);
      const fs::path actual = actualDir / png.filename();
      liui::writePng(actual.string(), w, h, got);
      ADD_FAILURE() << outliers << " pixels differ (allowed " << allowed << "); actual image kept in " << actual;
    }
  }
}
