// What drawing one capture's picture costs (analyze --plot, stage --plots):
// NanoVG, GL submission, llvmpipe's rasterising and the read-back, wall time
// per picture at 1200 x 600 (target: at most 100 ms) and at twice that, and
// the PNG encoding after it. The picture is of a drum stem of three minutes
// (18 000 blocks), as a capture of 4 s of it leaves it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tools/plot/capture_picture.h"
#include "tools/plot/picture_png.h"
#include "ui/render/png_io.h"

namespace {

tools::CapturePicture drumStem() {
  tools::CapturePicture p;
  p.file = "drums.wav";
  p.sampleRate = 48000;
  p.channels = 2;
  tools::LevelTrace& t = p.trace;
  for (int b = 0; b < 18000; ++b) {
    const int step = b % 25;  // a hit every 250 ms, louder on the beat
    const double level = (b % 100 == 0 ? -6 : -12) - 1.6 * step;
    t.levelDb.push_back(static_cast<float>(level));
    t.kind.push_back(level < -70 ? tools::BlockKind::Silence
                     : b >= 400  ? tools::BlockKind::Beyond
                     : level < -41 ? tools::BlockKind::Gap
                                   : tools::BlockKind::Counted);
  }
  t.captureFirst = 0;
  t.captureEnd = 400;
  t.closed = 18000;
  t.detail = {nullptr, -6, -41, -56, 400, -40.2, -9.6, -7.5, 64};
  tools::CaptureRun& r = p.run;
  r.completed = true;
  r.blocksKept = r.blocksNeeded = 400;
  r.frames = 48000L * 180;
  r.loudnessLufs = -16.1;
  r.result = {true, -15.6, -1.0, 14.6, 0.16, 30.6, vuvir::Mode::Percussive, vuvir::Mode::Percussive, -25, -9.4,
              false};
  return p;
}

const tools::CapturePicture kPicture = drumStem();

void paint(benchmark::State& state, float scale) {
  tools::Painter painter;
  std::vector<std::uint8_t> rgba;
  const auto draw = [](NVGcontext* vg, const duzo::PanelFonts& f, float ppu) {
    tools::drawCapturePicture(vg, f, kPicture, ppu);
  };
  // The first frame fills Mesa's shader cache and the glyph atlas.
  if (!painter.paint(tools::kPictureWidth, tools::kPictureHeight, scale, draw, rgba)) {
    state.SkipWithError(painter.error().c_str());
    return;
  }
  for (auto _ : state) {
    painter.paint(tools::kPictureWidth, tools::kPictureHeight, scale, draw, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
}

void BM_CapturePicture(benchmark::State& state) { paint(state, 1); }
void BM_CapturePicture2x(benchmark::State& state) { paint(state, 2); }

void BM_PngEncode(benchmark::State& state) {
  tools::Painter painter;
  std::vector<std::uint8_t> rgba, png;
  painter.paint(tools::kPictureWidth, tools::kPictureHeight, 1,
                [](NVGcontext* vg, const duzo::PanelFonts& f, float ppu) {
                  tools::drawCapturePicture(vg, f, kPicture, ppu);
                },
                rgba);
  for (auto _ : state) {
    liui::encodePng(painter.width(), painter.height(), rgba, png);
    benchmark::DoNotOptimize(png.data());
  }
}

BENCHMARK(BM_CapturePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CapturePicture2x)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// Passes every run to the console and prints each one's share of the
// 100 ms a picture may take.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nper picture, against the 100 ms budget (wall time):\n");
    for (const auto& [name, ms] : ms_)
      std::printf("  %-22s %6.1f ms  %5.1f %% %s\n", name.c_str(), ms, ms, name == "BM_CapturePicture" ? (ms <= 100 ? "ok" : "OVER") : "");
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
