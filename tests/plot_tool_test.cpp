// analyze --plot as a user runs it, on crafted recordings: the pixels where
// the picture's own frame puts each kind of block, the percentile lines and
// the decision's point, and the figures it prints (carried as PNG text) equal
// to analyze --json's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <array>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "json/json_reader.h"
#include "tools/plot/capture_picture.h"
#include "ui/panel/palette.h"
#include "ui/render/png_io.h"

namespace {

// ---- files --------------------------------------------------------------

// Mono 32-bit float WAV at 48 kHz.
void writeWav(const std::string& path, const std::vector<float>& samples) {
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
  f.write("RIFF", 4);
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(3);
  u16(1);
  u32(48000);
  u32(192000);
  u16(4);
  u16(32);
  f.write("data", 4);
  u32(bytes);
  f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// 1 kHz: 48 frames a period, ten periods to the meter's 480-frame block, so
// every whole block of it has the same power.
void addSine(std::vector<float>& out, double seconds, double amplitude) {
  const auto n = static_cast<std::size_t>(std::lround(seconds * 48000));
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000 * i / 48000.0)));
}

// ---- the tool -------------------------------------------------------------

std::string runTool(const std::string& args, int& status) {
  const std::string cmd = std::string(LIL_TOOL) + " " + args;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

std::map<std::string, json::Value> jsonObject(const std::string& text) {
  json::Value v;
  std::string err;
  EXPECT_TRUE(json::parse(text, v, err)) << err << ": " << text;
  std::map<std::string, json::Value> m;
  for (auto& [k, x] : v.members) m[k] = x;
  return m;
}

// The tEXt chunks of a PNG file: keyword and text, in order.
std::vector<std::pair<std::string, std::string>> pngText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t len = (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
                              (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint8_t(b[at + 3]);
    if (b.compare(at + 4, 4, "tEXt") == 0) {
      const std::string data = b.substr(at + 8, len);
      const std::size_t nul = data.find('\0');
      out.emplace_back(data.substr(0, nul), data.substr(nul + 1));
    }
    at += 12 + len;
  }
  return out;
}

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  float scale = 1;
  std::array<int, 3> at(float x, float y) const {
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    const std::size_t i = (static_cast<std::size_t>(py) * w + px) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

bool near(std::array<int, 3> got, liui::Rgb want, int tolerance = 12) {
  return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
         std::abs(got[2] - want.b) <= tolerance;
}

std::string show(std::array<int, 3> c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class PlotTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lil_plot_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Runs analyze --json and analyze --plot on the samples; checks that the
  // picture's figures are the JSON's as printed, and returns the picture, the
  // JSON and the frame the picture drew its levels in.
  Image analyzeAndPlot(const std::string& name, const std::vector<float>& samples,
                       std::map<std::string, json::Value>& result, float scale = 1) {
    const std::string wav = dir_ + "/" + name + ".wav", png = dir_ + "/" + name + ".png";
    writeWav(wav, samples);
    int status = 0;
    const std::string text = runTool("analyze " + wav + " --json", status);
    result = jsonObject(text);
    const std::string withPlot =
        runTool("analyze " + wav + " --json --plot " + png + " --scale " + std::to_string(scale), status);
    EXPECT_EQ(withPlot, text) << "the picture changes nothing printed";
    Image img;
    img.scale = scale;
    EXPECT_TRUE(liui::readPng(png, img.w, img.h, img.rgba)) << png;
    EXPECT_EQ(img.w, std::lround(1200 * scale));
    EXPECT_EQ(img.h, std::lround(600 * scale));
    checkFigures(png, result);
    return img;
  }

  // Each figure's number is the JSON's, rounded as it is printed.
  static void checkFigures(const std::string& png, std::map<std::string, json::Value>& j) {
    std::map<std::string, std::string> fig;
    for (const auto& [k, v] : pngText(png)) {
      if (k != "Figure") continue;
      const std::size_t colon = v.find(": ");
      fig[v.substr(0, colon)] = v.substr(colon + 2);
    }
    auto number = [&](const std::string& label) {
      const std::string& v = fig[label];
      const std::size_t at = v.find_first_of("+-0123456789");
      return at == std::string::npos ? NAN : std::strtod(v.c_str() + at, nullptr);
    };
    const char* kinds[] = {"-", "Percussive", "Sustained"};
    const std::string heard = kinds[static_cast<int>(j["heard"].n)];
    EXPECT_EQ(fig["heard"], heard + (j["closeCall"].b ? ", close call" : ""));
    EXPECT_EQ(fig["density"], [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%.2f", j["density"].n);
      return std::string(b);
    }());
    const struct {
      const char* label;
      const char* key;
    } oneDecimal[] = {{"spread", "spreadDb"}, {"RMS", "rmsDb"},      {"peak", "peakDb"},     {"crest", "crestDb"},
                      {"loudness", "loudnessLufs"}, {"target", "targetDb"}, {"gain", "gainDb"}};
    for (const auto& c : oneDecimal) {
      if (std::string(c.label) == "target") {
        EXPECT_EQ(fig["target"].rfind(kinds[static_cast<int>(j["stagedAs"].n)], 0), 0u) << fig["target"];
        const double v = std::strtod(fig["target"].c_str() + fig["target"].find(' '), nullptr);
        EXPECT_NEAR(v, j["targetDb"].n, 0.05);
        continue;
      }
      EXPECT_NEAR(number(c.label), j[c.key].n, 0.05 + 1e-9) << c.label << " " << fig[c.label];
    }
    EXPECT_EQ(fig["gain"].find("held") != std::string::npos, j["peakHeld"].b) << fig["gain"];
  }

  // The frame the tool draws a file of `seconds` in, its levels at or below
  // 0 dB: the same function the picture is laid out with.
  static tools::PlotFrame frameFor(double seconds) {
    tools::CapturePicture p;
    p.trace.levelDb.assign(static_cast<std::size_t>(std::lround(seconds * 100)), -100.f);
    return tools::levelFrame(p);
  }
  static tools::PlaneFrame planeFor(const std::map<std::string, json::Value>& j) {
    tools::CapturePicture p;
    p.run.completed = true;
    p.run.result.valid = true;
    p.run.result.spreadDb = j.at("spreadDb").n;
    return tools::planeFrame(p);
  }

  std::string dir_;
};

namespace colour = liui::colour;

TEST_F(PlotTool, SteadyToneCountedInItsWindowSustainedAtTheCorner) {
  std::vector<float> s;
  addSine(s, 6, 0.1);  // -23 dB RMS; a 4 s capture, then 2 s after it
  std::map<std::string, json::Value> j;
  const Image img = analyzeAndPlot("tone", s, j);
  ASSERT_EQ(j["heard"].n, 2);
  const tools::PlotFrame fr = frameFor(6);
  const double level = j["rmsDb"].n;
  // Inside the capture window, under the block level (and the density band
  // that reaches 6 dB below it): a counted block; above it, the ground.
  EXPECT_TRUE(near(img.at(fr.xAt(1.5), fr.yAt(level - 12)), colour::teal)) << show(img.at(fr.xAt(1.5), fr.yAt(level - 12)));
  EXPECT_FALSE(near(img.at(fr.xAt(1.5), fr.yAt(level + 8)), colour::teal, 40));
  // After the capture the blocks are drawn apart: no longer teal.
  const auto after = img.at(fr.xAt(5), fr.yAt(level - 20));
  EXPECT_FALSE(near(after, colour::teal, 60)) << show(after);
  EXPECT_GT(after[0], colour::backdrop.r + 10) << "still drawn: " << show(after);
  // The decision's point: density 1, spread 0, in sustained teal.
  const tools::PlaneFrame pl = planeFor(j);
  EXPECT_TRUE(near(img.at(pl.xAt(1) - 2, pl.yAt(0) - 2), colour::teal, 20)) << show(img.at(pl.xAt(1) - 2, pl.yAt(0) - 2));
}

TEST_F(PlotTool, HitsWithGapsPausesAndSilenceEachDrawnApart) {
  // One 1.1 s bar, repeated: a 50 ms hit, a 150 ms quiet run (a gap: counted,
  // floored), a hit, a 500 ms quiet run (a pause: left out) and 350 ms of
  // digital silence (not kept by the meter at all).
  std::vector<float> s;
  for (int bar = 0; bar < 10; ++bar) {
    addSine(s, 0.05, 0.7);
    addSine(s, 0.15, 0.002);  // about -57 dB: under the gate, above silence
    addSine(s, 0.05, 0.7);
    addSine(s, 0.5, 0.002);
    s.insert(s.end(), 16800, 0.0f);
  }
  std::map<std::string, json::Value> j;
  const Image img = analyzeAndPlot("hits", s, j);
  ASSERT_EQ(j["heard"].n, 1) << "percussive";
  ASSERT_TRUE(j["completed"].b);
  const tools::PlotFrame fr = frameFor(11);
  const double quiet = 20 * std::log10(0.002 / std::sqrt(2.0));
  // Bar 1 (from 1.1 s): a hit at 1.1..1.15 s, the gap at 1.15..1.3 s, the
  // pause at 1.35..1.85 s, silence at 1.85..2.2 s.
  const auto hit = img.at(fr.xAt(1.125), fr.yAt(quiet - 4));
  const auto gap = img.at(fr.xAt(1.22), fr.yAt(quiet - 4));
  const auto pause = img.at(fr.xAt(1.6), fr.yAt(quiet - 4));
  const auto silence = img.at(fr.xAt(2.0), fr.y1 - 1.5f);
  EXPECT_TRUE(near(hit, colour::teal)) << show(hit);
  EXPECT_FALSE(near(gap, colour::teal, 30)) << "a gap is dimmer than a hit: " << show(gap);
  EXPECT_GT(gap[1], colour::backdrop.g + 30) << "a gap is drawn in the counted colour, dimmed: " << show(gap);
  EXPECT_TRUE(near(pause, colour::caption)) << show(pause);
  EXPECT_FALSE(near(silence, colour::backdrop, 4)) << "silence marks the plot's foot: " << show(silence);
  EXPECT_TRUE(near(img.at(fr.xAt(2.0), fr.yAt(quiet - 4)), colour::backdrop, 8)) << "and draws no bar";
  // The decision's point lies in the percussive corner, in its colour.
  const tools::PlaneFrame pl = planeFor(j);
  const auto point = img.at(pl.xAt(j["density"].n), pl.yAt(j["spreadDb"].n));
  EXPECT_TRUE(near(point, colour::accent, 20)) << show(point);
}

TEST_F(PlotTool, ACaptureExactlyOnTheDensityThresholdIsACloseCallOnTheLine) {
  // 10 blocks at one level, 10 blocks 20 dB under it, repeated: half the
  // counted blocks lie within 6 dB of p95, so density is exactly 0.5 (not
  // below it: sustained), spread is 20 dB, and that is a close call.
  std::vector<float> s;
  for (int k = 0; k < 30; ++k) {
    addSine(s, 0.1, 0.5);
    addSine(s, 0.1, 0.05);
  }
  std::map<std::string, json::Value> j;
  const Image img = analyzeAndPlot("edge", s, j, 2);
  ASSERT_EQ(j["density"].n, 0.5);
  EXPECT_NEAR(j["spreadDb"].n, 20, 1e-6);
  EXPECT_EQ(j["heard"].n, 2);
  EXPECT_TRUE(j["closeCall"].b);
  // The point sits on the density threshold, in sustained teal, and the
  // close-call band lies round it.
  const tools::PlaneFrame pl = planeFor(j);
  const float x = pl.xAt(0.5), y = pl.yAt(20);
  EXPECT_TRUE(near(img.at(x - 2, y), colour::teal, 24)) << show(img.at(x - 2, y));
  EXPECT_TRUE(near(img.at(x + 2, y), colour::teal, 24)) << show(img.at(x + 2, y));
  const auto band = img.at(pl.xAt(0.57), pl.yAt(20));
  EXPECT_GT(band[0], band[2] + 20) << "the amber close-call band: " << show(band);
  // The p95 line at the loud blocks' level, in the capture window.
  const tools::PlotFrame fr = frameFor(6);
  const double loud = 20 * std::log10(0.5 / std::sqrt(2.0));
  EXPECT_TRUE(near(img.at(fr.xAt(1), fr.yAt(loud)), colour::accent, 40)) << show(img.at(fr.xAt(1), fr.yAt(loud)));
}

}  // namespace
