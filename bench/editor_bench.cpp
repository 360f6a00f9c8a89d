// CPU cost of the editor's frame, against the 16.7 ms frame of its 60 Hz
// timer, with all 64 registry slots live (the instance and 63 others on a
// segment of the benchmark's own):
//   BuildState:  assembling the panel state (parameters, snapshot, 64 slot
//                reads and rows): the editor's own per-frame work before
//                drawing.
//   NanoVGCalls: drawPanel's NanoVG calls for that state on the open
//                editor's context, ending with nvgCancelFrame (no GL).
//   Tick:        the whole frame step in a real window (an Xvfb of the
//                benchmark's own, Mesa llvmpipe through GLX): following the
//                host's window, X events, state, drawing, GL submission and
//                the buffer swap. main_pct is the UI thread's CPU time per
//                frame, process_pct the whole process's (llvmpipe rasterises
//                on threads of its own), both as a percentage of 16.7 ms.
//   TickHidden:  the same with the host's window unmapped (a hidden or
//                minimised plug-in window): no frame is drawn.
// The tick's GL driver share is what remains of main_pct after BuildState
// and NanoVGCalls.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "nanovg.h"
#include "plugin/LevelsInLine.h"
#include "plugin/SegmentName.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/panel/panel_draw.h"
#include "vst3host/editor_host.h"
#include "vst3host/host_context.h"
#include "vst3host/instance.h"
#include "vuvir/shm/owner_side.h"
#include "xvfb_display.h"
#include "gl_bench_main.h"

namespace {

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long long now() { return static_cast<long long>(std::time(nullptr)); }

// One instance driven by our host, and 63 other clients on the same segment,
// every slot published: a full list.
struct Machine {
  std::string segment = "lil_editor_bench_" + std::to_string(::getpid());
  LevelsInLine* plug = nullptr;
  vst3::Ptr<vst3host::HostContext> context = vst3host::HostContext::make(false);
  std::unique_ptr<vst3host::Instance> host;
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;
  LevelsInLineUI windowless;  // bound to the instance without a window
  long long beaten = 0;

  Machine() {
    boost::interprocess::shared_memory_object::remove(segment.c_str());
    ::setenv(levelsinline::kSegmentEnv, segment.c_str(), 1);
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    std::string error;
    host = vst3host::Instance::adopt(&iplug::detail::Binding::of(*plug).component, *context.get(), error);
    vuvir::shm::TrackInfo own;
    std::snprintf(own.name, sizeof own.name, "Bass DI");
    vuvir::shm::publishInfo(plug->registryClient(), own);
    for (int i = 0; i < vuvir::shm::kSlotCount - 1; ++i) {
      others.push_back(std::make_unique<vuvir::shm::Client>(segment.c_str()));
      if (!others.back()->open(now())) break;
      vuvir::shm::TrackInfo t;
      std::snprintf(t.name, sizeof t.name, "Track %d", i + 1);
      t.mode = i % 3;
      t.hasResult = i % 4 != 3;
      t.heard = t.stagedAs = 1 + i % 2;
      t.gainDb = static_cast<float>(i % 13) - 6;
      t.capture = i == 4;
      t.progress = 0.4f;
      t.locked = i % 7 == 6;
      vuvir::shm::publishInfo(*others.back(), t);
    }
    windowless.bindPlugin(plug);
    beaten = now();
  }
  ~Machine() {
    windowless.bindPlugin(nullptr);
    host.reset();  // the instance goes with its last reference
    for (auto& c : others) c->close();
    boost::interprocess::shared_memory_object::remove(segment.c_str());
  }
  // Keeps every slot live (beats older than 10 s leave the list).
  void beat() {
    if (now() == beaten) return;
    beaten = now();
    plug->registryClient().heartbeat(beaten);
    for (auto& c : others) c->heartbeat(beaten);
  }
  std::size_t rows() {
    liui::PanelState s;
    windowless.buildState(s);
    return s.rows.size();
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

void BM_BuildState(benchmark::State& st) {
  Machine& m = machine();
  double cpu = 0;
  for (auto _ : st) {
    st.PauseTiming();
    m.beat();
    st.ResumeTiming();
    const double t0 = threadCpu();
    liui::PanelState s;
    m.windowless.buildState(s);
    benchmark::DoNotOptimize(s.rows.data());
    cpu += threadCpu() - t0;
  }
  st.counters["rows"] = static_cast<double>(m.rows());
  st.counters["frame_pct"] = cpu / static_cast<double>(st.iterations()) / 0.0167 * 100.0;
}
BENCHMARK(BM_BuildState)->Unit(benchmark::kMicrosecond);

// The editor open in a window of our host, in an X server of our own.
struct Window {
  std::unique_ptr<xtest::Xvfb> xvfb;
  std::unique_ptr<vst3host::EditorHost> host;
  std::string error;

  explicit Window(float scale) {
    if (!xtest::xvfbInstalled()) {
      error = "Xvfb is not installed";
      return;
    }
    xvfb = std::make_unique<xtest::Xvfb>();
    if (!xvfb->ok()) {
      error = "Xvfb did not start";
      return;
    }
    vst3host::EditorHost::Options o;
    o.scale = scale;
    host = vst3host::EditorHost::open(machine().host->controller(), o, error);
    if (!host) return;
    // Until the view is mapped and drawing; then the shader and glyph caches
    // warm up outside the timing.
    for (int i = 0; i < 600 && !(ui() && ui()->drawingContext() && !ui()->input().hitMap.hits.empty()); ++i) frame();
    for (int i = 0; i < 20; ++i) frame();
    if (!ui() || !ui()->isRunning()) error = "the editor did not open";
  }
  LevelsInLineUI* ui() { return machine().plug->editorWindow(); }
  void frame() {
    host->loop().pump(true);
    host->runOnce(0);
  }
};

void tick(benchmark::State& st, bool hidden) {
  Machine& m = machine();
  Window w(static_cast<float>(st.range(0)));
  if (!w.error.empty()) {
    st.SkipWithError(w.error.c_str());
    return;
  }
  if (hidden) {
    w.host->window().unmap();
    for (int i = 0; i < 5; ++i) w.frame();
  }
  double main = 0, process = 0;
  for (auto _ : st) {
    st.PauseTiming();
    m.beat();
    st.ResumeTiming();
    const double t0 = threadCpu(), p0 = processCpu();
    w.frame();
    main += threadCpu() - t0;
    process += processCpu() - p0;
  }
  const double frames = static_cast<double>(st.iterations());
  st.counters["main_pct"] = main / frames / 0.0167 * 100.0;
  st.counters["process_pct"] = process / frames / 0.0167 * 100.0;
  m.beat();
  st.counters["rows"] = static_cast<double>(m.rows());
}

void BM_Tick(benchmark::State& st) { tick(st, false); }
void BM_TickHidden(benchmark::State& st) { tick(st, true); }

// drawPanel's NanoVG work on the open editor's own context, without GL.
void BM_NanoVGCalls(benchmark::State& st) {
  Machine& m = machine();
  Window w(static_cast<float>(st.range(0)));
  if (!w.error.empty()) {
    st.SkipWithError(w.error.c_str());
    return;
  }
  LevelsInLineUI& ui = *w.ui();
  m.beat();
  liui::PanelState s;
  ui.buildState(s);
  liui::HitMap hits;
  double cpu = 0;
  for (auto _ : st) {
    const double t0 = threadCpu();
    nvgBeginFrame(ui.drawingContext(), ui.sizes().drawWidth, ui.sizes().drawHeight, 1.0f);
    nvgScale(ui.drawingContext(), ui.input().panelScale, ui.input().panelScale);
    liui::drawPanel(ui.drawingContext(), ui.panelFonts(), s, &hits);
    nvgCancelFrame(ui.drawingContext());
    cpu += threadCpu() - t0;
  }
  st.counters["frame_pct"] = cpu / static_cast<double>(st.iterations()) / 0.0167 * 100.0;
  st.counters["rows"] = static_cast<double>(s.rows.size());
}

BENCHMARK(BM_NanoVGCalls)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tick)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_TickHidden)->Arg(1)->ArgName("scale")->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv) { return lilbench::runGlBenchmarks(argc, argv); }
