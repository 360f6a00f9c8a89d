// What the editor costs its host, with all 64 registry slots live (the
// instance and 63 others on a segment of the benchmark's own).
//
// In a real window of our host library (an Xvfb of the benchmark's own, Mesa
// llvmpipe through GLX), run in real time as a host's UI thread runs it, for
// LIL_BENCH_SECONDS seconds each (default 10):
//   Share/idle:     the editor open over an idle registry;
//   Share/capture:  this instance capturing over and over (an audio thread
//                   feeds it), its progress and row changing;
//   Share/drag:     a knob dragged by a pointer moving every 10 ms;
//   Share/group:    a Capture all running on the machine: every other row's
//                   progress changes every 100 ms;
//   Eight/capture:  eight editors in one process, each instance capturing.
// Counters: share_pct, the share of the UI thread the plug-in's run-loop
// callbacks (editor frames, events, idle step) and the drag's events took,
// against the editor's budget (budget_pct, 10 %); editor_pct, the editor's
// part of it; frames_per_s, frames shown; longest_ms, the longest single
// callback (what the host waits for at most).
// Share/idle_minute runs the idle case for a minute: frames_per_s should be 0.
//
// Window-free, CPU time per call:
//   BuildState:  assembling the panel state (parameters, snapshot, 64 slot
//                reads and rows), the editor's work at every look;
//   NanoVGCalls: drawPanel's NanoVG calls for that state on the open
//                editor's context, ending with nvgCancelFrame (no GL).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iplug/PlugEntry.h"
#include "iplug/detail/binding.h"
#include "nanovg.h"
#include "plugin/LevelsInLine.h"
#include "plugin/SegmentName.h"
#include "editor_fixture.h"
#include "ui/editor/LevelsInLineUI.h"
#include "ui/editor/frame_budget.h"
#include "ui/panel/panel_draw.h"
#include "vst3host/editor_host.h"
#include "vst3host/host_context.h"
#include "vst3host/instance.h"
#include "vuvir/shm/owner_side.h"
#include "xvfb_display.h"
#include "gl_bench_main.h"

namespace {

using Clock = std::chrono::steady_clock;

double threadCpu() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long long now() { return static_cast<long long>(std::time(nullptr)); }

double runSeconds() {
  const char* s = std::getenv("LIL_BENCH_SECONDS");
  const double v = s ? std::atof(s) : 10.0;
  return v > 0 ? v : 10.0;
}

std::string segmentName() { return "lil_editor_bench_" + std::to_string(::getpid()); }

// One instance driven by our host, on the benchmark's segment.
struct Track {
  LevelsInLine* plug = nullptr;
  vst3::Ptr<vst3host::HostContext> context = vst3host::HostContext::make(false);
  std::unique_ptr<vst3host::Instance> host;

  explicit Track(const char* name) {
    plug = static_cast<LevelsInLine*>(iplug::MakePlug(iplug::InstanceInfo{}));
    std::string error;
    host = vst3host::Instance::adopt(&iplug::detail::Binding::of(*plug).component, *context.get(), error);
    host->setupProcessing(48000, 512, false);
    host->start();
    plug->setUserName(name);
  }
  ~Track() { host.reset(); }  // the instance goes with its last reference
};

// The machine: 64 live slots, the first of them ours.
struct Machine {
  std::string segment = segmentName();
  std::unique_ptr<Track> track;
  std::vector<std::unique_ptr<vuvir::shm::Client>> others;
  std::vector<vuvir::shm::TrackInfo> published;
  LevelsInLineUI windowless;  // bound to the instance without a window
  long long beaten = 0;

  Machine() {
    boost::interprocess::shared_memory_object::remove(segment.c_str());
    ::setenv(levelsinline::kSegmentEnv, segment.c_str(), 1);
    track = std::make_unique<Track>("Bass DI");
    {
      auto lock = track->plug->LockUI();
      track->plug->OnIdle();  // publishes its row
    }
    for (int i = 0; i < vuvir::shm::kSlotCount - 1; ++i) {
      others.push_back(std::make_unique<vuvir::shm::Client>(segment.c_str()));
      if (!others.back()->open(now())) {
        others.pop_back();
        break;
      }
      vuvir::shm::TrackInfo t;
      std::snprintf(t.name, sizeof t.name, "Track %d", i + 1);
      t.mode = i % 3;
      t.hasResult = i % 4 != 3;
      t.heard = t.stagedAs = 1 + i % 2;
      t.gainDb = static_cast<float>(i % 13) - 6;
      t.locked = i % 7 == 6;
      published.push_back(t);
      vuvir::shm::publishInfo(*others.back(), t);
    }
    windowless.bind(&track->plug->editorOps());
    beaten = now();
  }
  ~Machine() {
    windowless.bind(nullptr);
    track.reset();
    for (auto& c : others) c->close();
    boost::interprocess::shared_memory_object::remove(segment.c_str());
  }
  // Keeps every slot live (beats older than 10 s leave the list).
  void beat() {
    if (now() == beaten) return;
    beaten = now();
    for (auto& c : others) c->heartbeat(beaten);
  }
  // Every other row listening, a step further each call.
  void groupStep(int step) {
    for (std::size_t i = 0; i < others.size(); ++i) {
      vuvir::shm::TrackInfo t = published[i];
      t.capture = 1;
      t.progress = static_cast<float>((step + static_cast<int>(i)) % 100) / 100.0f;
      vuvir::shm::publishInfo(*others[i], t);
    }
  }
};

Machine& machine() {
  static Machine m;
  return m;
}

// An audio thread feeding a sine to an instance in real time, capturing
// over and over.
class Feeder {
 public:
  explicit Feeder(Track& t) : track_(t), thread_([this] { run(); }) {}
  ~Feeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    std::vector<float> l(512), r(512);
    const float* in[2] = {l.data(), r.data()};
    std::vector<float> ol(512), orr(512);
    float* out[2] = {ol.data(), orr.data()};
    long n = 0;
    auto next = Clock::now();
    while (!stop_) {
      for (int k = 0; k < 512; ++k, ++n) l[k] = r[k] = 0.3f * std::sin(0.05f * static_cast<float>(n));
      if (track_.plug->snapshot().capture == 0) track_.plug->requestCapture();
      track_.host->process(in, 2, out, 2, 512);
      next += std::chrono::microseconds(10667);
      std::this_thread::sleep_until(next);
    }
  }
  Track& track_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An X server of the benchmark's own, for the window cases.
xtest::Xvfb* xserver(std::string& error) {
  static std::unique_ptr<xtest::Xvfb> x;
  if (!xtest::xvfbInstalled()) {
    error = "Xvfb is not installed";
    return nullptr;
  }
  if (!x) x = std::make_unique<xtest::Xvfb>();
  if (!x->ok()) error = "Xvfb did not start";
  return x->ok() ? x.get() : nullptr;
}

// The editor of `track` open in a window of our host.
struct Window {
  std::unique_ptr<vst3host::EditorHost> host;
  Track& track;
  std::string error;

  explicit Window(Track& t) : track(t) {
    if (!xserver(error)) return;
    host = vst3host::EditorHost::open(track.host->controller(), {}, error);
    if (!host) return;
    // Until the view is mapped and has drawn: the shader and glyph caches
    // warm up outside the measurement.
    const auto t0 = Clock::now();
    while (secondsSince(t0) < 30 && !(ui() && ui()->frameStats().presented > 0)) host->runOnce(5);
    if (!ui() || !ui()->isRunning()) error = "the editor did not open";
  }
  LevelsInLineUI* ui() { return editorOf(*track.plug); }
};

struct Totals {
  double wall = 0, callbacks = 0, editor = 0, longest = 0;
  long frames = 0;
};

void report(benchmark::State& st, const Totals& t) {
  st.counters["share_pct"] = 100.0 * t.callbacks / t.wall;
  st.counters["editor_pct"] = 100.0 * t.editor / t.wall;
  st.counters["budget_pct"] = 100.0 * (1.0 - levelsinline::FrameBudget::kHostShare);
  st.counters["frames_per_s"] = static_cast<double>(t.frames) / t.wall;
  st.counters["longest_ms"] = 1000.0 * t.longest;
  st.counters["rows"] = static_cast<double>(machine().others.size() + 1);
}

enum class Case { Idle, Capture, Drag, Group };

// Runs the host's UI thread for `seconds`, as the case asks.
Totals runHost(std::vector<Window*> windows, Case c, double seconds) {
  Machine& m = machine();
  for (Window* w : windows) w->host->runOnce(0);
  std::vector<double> ed0;
  std::vector<long> fr0;
  for (Window* w : windows) {
    w->host->loop().restartCallbackCounts();
    ed0.push_back(w->ui()->frameStats().uiSeconds);
    fr0.push_back(w->ui()->frameStats().presented);
  }
  Totals t;
  // The drag: pressed on the Trim knob, moved up and down every 10 ms.
  LevelsInLineUI* ui = windows[0]->ui();
  float kx = 0, ky = 0;
  for (const liui::Hit& h : ui->input().hitMap.hits) {
    if (h.ctrl == liui::PanelState::Ctrl::Knob && h.index == 0) {
      kx = ui->input().panelOffsetX + (h.rect.x + h.rect.w / 2) * ui->input().panelScale;
      ky = ui->input().panelOffsetY + (h.rect.y + h.rect.h / 2) * ui->input().panelScale;
    }
  }
  const auto input = [&](auto&& event) {
    const auto t0 = Clock::now();
    auto lock = windows[0]->track.plug->LockUI();
    event();
    ui->processEvents();
    const double took = secondsSince(t0);
    t.callbacks += took;
    t.longest = std::max(t.longest, took);
  };
  if (c == Case::Drag) input([&] { ui->onButtonPress(0, 1.0, kx, ky); });
  const auto start = Clock::now();
  auto nextInput = start, nextGroup = start;
  int step = 0;
  while (secondsSince(start) < seconds) {
    for (Window* w : windows) w->host->runOnce(windows.size() > 1 ? 0 : 2);
    if (windows.size() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m.beat();
    if (c == Case::Drag && Clock::now() >= nextInput) {
      nextInput += std::chrono::milliseconds(10);
      const float y = ky - 40.0f * std::sin(static_cast<float>(++step) * 0.05f);
      input([&] { ui->onMotion(kx, y, false); });
    }
    if (c == Case::Group && Clock::now() >= nextGroup) {
      nextGroup += std::chrono::milliseconds(100);
      m.groupStep(++step);
    }
  }
  if (c == Case::Drag) input([&] { ui->onButtonRelease(0); });
  t.wall = secondsSince(start);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& s = windows[i]->ui()->frameStats();
    t.callbacks += windows[i]->host->loop().callbackSeconds();
    t.editor += s.uiSeconds - ed0[i];
    t.frames += s.presented - fr0[i];
    t.longest = std::max(t.longest, windows[i]->host->loop().longestCallback());
  }
  return t;
}

void BM_Share(benchmark::State& st, Case c, double seconds) {
  Machine& m = machine();
  Window w(*m.track);
  if (!w.error.empty()) {
    st.SkipWithError(w.error.c_str());
    return;
  }
  std::unique_ptr<Feeder> feeder;
  if (c == Case::Capture) feeder = std::make_unique<Feeder>(*m.track);
  Totals t;
  for (auto _ : st) t = runHost({&w}, c, seconds);
  feeder.reset();
  report(st, t);
}

void BM_Eight(benchmark::State& st) {
  Machine& m = machine();
  std::vector<std::unique_ptr<Track>> tracks;
  std::vector<std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<Feeder>> feeders;
  for (int i = 0; i < 8; ++i) {
    tracks.push_back(i == 0 ? nullptr : std::make_unique<Track>(("Bench " + std::to_string(i)).c_str()));
    Track& t = i == 0 ? *m.track : *tracks.back();
    windows.push_back(std::make_unique<Window>(t));
    if (!windows.back()->error.empty()) {
      st.SkipWithError(windows.back()->error.c_str());
      return;
    }
    feeders.push_back(std::make_unique<Feeder>(t));
  }
  std::vector<Window*> all;
  for (auto& w : windows) all.push_back(w.get());
  Totals t;
  for (auto _ : st) t = runHost(all, Case::Capture, runSeconds());
  feeders.clear();
  windows.clear();
  report(st, t);
}

BENCHMARK_CAPTURE(BM_Share, idle, Case::Idle, runSeconds())->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Share, capture, Case::Capture, runSeconds())->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Share, drag, Case::Drag, runSeconds())->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Share, group, Case::Group, runSeconds())->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Eight)->Name("BM_Eight/capture")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Share, idle_minute, Case::Idle, 60.0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BuildState(benchmark::State& st) {
  Machine& m = machine();
  double cpu = 0;
  liui::PanelState s;
  for (auto _ : st) {
    st.PauseTiming();
    m.beat();
    st.ResumeTiming();
    const double t0 = threadCpu();
    m.windowless.buildState(s);
    benchmark::DoNotOptimize(s.rows.data());
    cpu += threadCpu() - t0;
  }
  st.counters["rows"] = static_cast<double>(s.rows.size());
  st.counters["frame_pct"] = cpu / static_cast<double>(st.iterations()) / 0.0167 * 100.0;
}
BENCHMARK(BM_BuildState)->Unit(benchmark::kMicrosecond);

// drawPanel's NanoVG work on the open editor's own context, without GL.
void BM_NanoVGCalls(benchmark::State& st) {
  Machine& m = machine();
  Window w(*m.track);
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
BENCHMARK(BM_NanoVGCalls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return lilbench::runGlBenchmarks(argc, argv); }
