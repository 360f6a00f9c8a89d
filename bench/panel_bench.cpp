// CPU cost of drawing the panel, against the 16.7 ms frame of a 60 Hz
// display. The context is Mesa's software renderer (offscreen EGL), whose
// rasterisation says nothing about a real GPU, so the cost is split:
//   Calls:     drawPanel's NanoVG calls (paths, tessellation, text layout),
//              ending with nvgCancelFrame: no GL at all.
//   Submit:    the same plus nvgEndFrame, which uploads vertices and issues
//              the GL draw calls, timed without glFinish (the queue is drained
//              untimed between frames). On llvmpipe this still includes the
//              driver's vertex processing and binning in this thread, work a
//              hardware driver hands to the GPU.
//   Raster:    the same plus glFinish, timed: includes waiting for software
//              rasterisation, for reference only.
// frame_pct is this thread's CPU time per frame (not wall time: llvmpipe
// rasterises on its own threads) as a percentage of 16.7 ms.
#include <benchmark/benchmark.h>

#include <GL/gl.h>


#include <cstdlib>
#include <ctime>
#include <string>

#include "panel_draw.h"
#include "panel_image.h"
#include "gl_bench_main.h"

namespace {

liui::PanelState busyState() {
  liui::PanelState s;
  s.self.name = "Bass DI";
  s.self.hasResult = true;
  s.self.heard = s.self.stagedAs = 2;
  s.self.rmsDb = -24.5f;
  s.self.peakDb = -9.8f;
  s.self.targetDb = -18;
  s.self.gainDb = 6.5f;
  s.self.trimDb = -1.5f;
  s.self.canRevert = true;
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

// Counts what NanoVG hands its GL back end per frame (render calls and
// vertices): a measure of the submission that does not depend on the driver.
struct Tally {
  long calls = 0;
  long verts = 0;
};
Tally gTally;
NVGparams gBackend;

void countFill(void* u, NVGpaint* p, NVGcompositeOperationState c, NVGscissor* s, float f, const float* b,
               const NVGpath* paths, int n) {
  gTally.calls += 1;
  for (int i = 0; i < n; ++i) gTally.verts += paths[i].nfill + paths[i].nstroke;
  gBackend.renderFill(u, p, c, s, f, b, paths, n);
}
void countStroke(void* u, NVGpaint* p, NVGcompositeOperationState c, NVGscissor* s, float f, float w,
                 const NVGpath* paths, int n) {
  gTally.calls += 1;
  for (int i = 0; i < n; ++i) gTally.verts += paths[i].nstroke;
  gBackend.renderStroke(u, p, c, s, f, w, paths, n);
}
void countTriangles(void* u, NVGpaint* p, NVGcompositeOperationState c, NVGscissor* s, const NVGvertex* v, int n,
                    float f) {
  gTally.calls += 1;
  gTally.verts += n;
  gBackend.renderTriangles(u, p, c, s, v, n, f);
}

void installTally(NVGcontext* vg) {
  NVGparams* p = nvgInternalParams(vg);
  gBackend = *p;
  p->renderFill = countFill;
  p->renderStroke = countStroke;
  p->renderTriangles = countTriangles;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void run(benchmark::State& st, const liui::PanelState& s, float scale, Stage stage) {
  liui::PanelImage img;
  if (!img.prepare(scale)) {
    st.SkipWithError(img.error().c_str());
    return;
  }
  NVGcontext* vg = img.offscreen().vg();
  installTally(vg);
  liui::HitMap hits;
  // Warm the glyph cache and Mesa's shader cache outside the timing.
  img.draw(s, &hits);
  glFinish();
  gTally = Tally{};
  double cpu = 0;
  for (auto _ : st) {
    const double t0 = threadCpuSeconds();
    nvgBeginFrame(vg, static_cast<float>(img.width()), static_cast<float>(img.height()), 1.f);
    nvgScale(vg, scale, scale);
    liui::drawPanel(vg, img.fonts(), s, &hits);
    if (stage == Stage::Calls) {
      nvgCancelFrame(vg);
      cpu += threadCpuSeconds() - t0;
    } else if (stage == Stage::Submit) {
      nvgEndFrame(vg);
      cpu += threadCpuSeconds() - t0;
      // Let the rasteriser finish untimed, as a display's buffer swap would
      // pace frames; otherwise the next frame queues behind this one.
      st.PauseTiming();
      glFinish();
      st.ResumeTiming();
    } else {
      nvgEndFrame(vg);
      glFinish();
      cpu += threadCpuSeconds() - t0;
    }
  }
  // This thread's CPU time per frame as a percentage of a 16.7 ms frame.
  const double frames = static_cast<double>(st.iterations());
  st.counters["frame_pct"] = cpu / frames / 0.0167 * 100.0;
  st.counters["nvg_calls"] = static_cast<double>(gTally.calls) / frames;
  st.counters["verts"] = static_cast<double>(gTally.verts) / frames;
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

int main(int argc, char** argv) { return lilbench::runGlBenchmarks(argc, argv); }
