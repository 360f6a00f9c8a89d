// CPU cost of drawing the panel, against the 16.7 ms frame of a 60 Hz
// display. The context is Mesa's software renderer (offscreen EGL), whose
// rasterisation says nothing about a real GPU, so the cost is split:
//   Calls:     drawPanel's NanoVG calls (paths, tessellation, text layout),
//              ending with nvgCancelFrame: no GL at all.
//   Submit:    the same plus nvgEndFrame, which uploads vertices and issues
//              the GL draw calls; no glFinish, so rasterisation is not waited
//              for (llvmpipe still does its vertex and setup work here).
//   Raster:    the same plus glFinish: includes software rasterisation, for
//              reference only.
// The counter frame_pct is the CPU time per frame as a percentage of 16.7 ms.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <string>

#include "panel_draw.h"
#include "panel_image.h"

namespace {

liui::PanelState busyState() {
  liui::PanelState s;
  s.name = "Bass DI";
  s.hasResult = true;
  s.heard = s.stagedAs = 2;
  s.rmsDb = -24.5f;
  s.peakDb = -9.8f;
  s.targetDb = -18;
  s.gainDb = 6.5f;
  s.trimDb = -1.5f;
  s.canRevert = true;
  const char* texts[5] = {"-1.5 dB", "-18.0 dB", "-25.0 dB", "-1.0 dB", "4.0 s"};
  for (int i = 0; i < 5; ++i) {
    s.knobNorm[i] = 0.2f * static_cast<float>(i);
    s.knobText[i] = texts[i];
  }
  s.shared = true;
  s.anyUnlocked = s.groupStaged = true;
  for (int i = 0; i < 64; ++i) {
    liui::PanelState::Row r;
    r.name = "Track " + std::to_string(i + 1);
    r.isThis = i == 2;
    r.mode = i % 3;
    r.hasResult = i % 4 != 3;
    r.heard = r.stagedAs = 1 + i % 2;
    r.gainDb = static_cast<float>(i % 13) - 6.f;
    r.capture = i == 4 ? 1 : 0;
    r.progress = 0.4f;
    r.locked = i % 7 == 6;
    s.rows.push_back(r);
  }
  s.listTop = 0;
  s.info = "Capture all: every unlocked LevelsInLine on this machine listens at once. Then play the song.";
  return s;
}

enum class Stage { Calls, Submit, Raster };

void run(benchmark::State& st, const liui::PanelState& s, float scale, Stage stage) {
  liui::PanelImage img;
  if (!img.prepare(scale)) {
    st.SkipWithError(img.error().c_str());
    return;
  }
  NVGcontext* vg = img.offscreen().vg();
  liui::HitMap hits;
  // Warm the glyph cache and Mesa's shader cache outside the timing.
  img.draw(s, &hits);
  glFinish();
  for (auto _ : st) {
    nvgBeginFrame(vg, static_cast<float>(img.width()), static_cast<float>(img.height()), 1.f);
    nvgScale(vg, scale, scale);
    liui::drawPanel(vg, img.fonts(), s, &hits);
    if (stage == Stage::Calls) {
      nvgCancelFrame(vg);
    } else {
      nvgEndFrame(vg);
      if (stage == Stage::Raster) glFinish();
    }
  }
  if (stage == Stage::Submit) glFinish();  // drain queued work after timing
  // Seconds per frame divided by 16.7 ms, in percent.
  st.counters["frame_pct"] =
      benchmark::Counter(0.0167 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Default(benchmark::State& st) {
  run(st, liui::PanelState{}, static_cast<float>(st.range(0)), static_cast<Stage>(st.range(1)));
}
void BM_Rows64(benchmark::State& st) {
  static const liui::PanelState s = busyState();
  run(st, s, static_cast<float>(st.range(0)), static_cast<Stage>(st.range(1)));
}

// Args: scale, stage (0 calls, 1 submit, 2 raster).
BENCHMARK(BM_Default)->ArgsProduct({{1, 2}, {0, 1, 2}})->ArgNames({"scale", "stage"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows64)->ArgsProduct({{1, 2}, {0, 1, 2}})->ArgNames({"scale", "stage"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
