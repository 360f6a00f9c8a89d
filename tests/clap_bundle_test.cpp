// The built LevelsInLine.clap through a CLAP host of the test's own: the
// identity and parameters the VST 3 class has, host values as events, the
// saved state byte for byte the VST 3 component state's, and what real hosts
// do to a plug-in: a throw-away instance with nothing offered, state.load
// after activate, no stop_processing before deactivate, a first block with
// an empty transport, a synchronous restart that closes the editor inside
// the plug-in's own call; and the editor's knob drags out to the host as
// gestures of output events.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "clap_test_host.h"
#include "vst3host/vst3host.h"
#include "vuvir/shm/commands.h"
#include "vuvir/shm/listing.h"
#include "vuvir/shm/segment_view.h"
#include "xvfb_display.h"

// Last: its macros (None, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using claptest::factory;
using claptest::Host;
using claptest::InEvents;
using claptest::OutEvents;
using claptest::Plugin;

constexpr clap::Id kTrim = 0, kBypass = 65536;
constexpr int kRate = 48000;
constexpr int kBlock = 256;

// A host's window for the editor, 720 x 440, on an Xvfb of the test's own.
struct HostWindow {
  xtest::Xvfb xvfb;
  Display* d = nullptr;
  Window parent = 0;
  HostWindow() {
    if (!xvfb.ok() || !(d = XOpenDisplay(nullptr))) return;
    parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 720, 440, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
  }
  ~HostWindow() {
    if (!d) return;
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  bool ok() const { return d != nullptr; }
};

double db(double gain) { return 20.0 * std::log10(gain); }

// The gain a settled stereo 32-bit block applies to a constant input.
double settledGain(Plugin& p, const InEvents* first = nullptr, const clap::EventTransport* transport = nullptr) {
  for (int c = 0; c < 2; ++c) std::fill(p.in32[c].begin(), p.in32[c].end(), 0.25f);
  for (int b = 0; b < kRate / kBlock; ++b) EXPECT_EQ(p.process(kBlock, b == 0 ? first : nullptr, nullptr, transport), clap::kProcessContinue);
  return p.out32[1][kBlock - 1] / 0.25;
}

bool activate(Plugin& p, int maxFrames = kBlock) {
  p.buffers(maxFrames);
  return p.get()->activate(p.get(), kRate, 1, static_cast<std::uint32_t>(maxFrames)) &&
         p.get()->startProcessing(p.get());
}

// The instance's default state with Trim at `trimDb` (the first parameter
// value, after the marker and the version).
std::vector<char> stateWithTrim(double trimDb) {
  Host host;
  Plugin p(factory(), host.get());
  EXPECT_TRUE(p.get()->init(p.get()));
  std::vector<char> s;
  EXPECT_TRUE(claptest::saveState(p, s));
  EXPECT_GE(s.size(), 16u);
  std::memcpy(s.data() + 8, &trimDb, sizeof trimDb);
  return s;
}

}  // namespace

TEST(ClapModule, DescribesTheVst3ClassIdentity) {
  ASSERT_TRUE(factory());
  EXPECT_EQ(factory()->getPluginCount(factory()), 1u);
  const clap::PluginDescriptor* d = factory()->getPluginDescriptor(factory(), 0);
  ASSERT_TRUE(d);
  EXPECT_TRUE(clap::versionCompatible(d->clapVersion));
  EXPECT_STREQ(d->id, "com.orvoaudio.levelsinline");
  EXPECT_STREQ(d->name, "LevelsInLine");
  EXPECT_STREQ(d->vendor, "OrvoAudio");
  EXPECT_STREQ(d->version, "1.0.0");
  std::vector<std::string> features;
  for (const char* const* f = d->features; *f; ++f) features.push_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "utility", "stereo", "mono"}));
  // What does not exist is refused.
  Host host;
  EXPECT_EQ(factory()->getPluginDescriptor(factory(), 1), nullptr);
  EXPECT_EQ(factory()->createPlugin(factory(), host.get(), "com.orvoaudio.other"), nullptr);
}

TEST(ClapParams, TheVst3ParametersWithTheirRangesDefaultsAndTexts) {
  Host host;
  Plugin p(factory(), host.get());
  ASSERT_TRUE(p && p.get()->init(p.get()));
  const auto* params = p.ext<clap::PluginParams>(clap::kExtParams);
  ASSERT_TRUE(params);
  struct Row {
    clap::Id id;
    const char* name;
    double min, max, def;
    const char* defText;
  };
  const Row rows[] = {
      {0, "Trim", -24, 24, 0, "0.0 dB"},
      {1, "Sustained target", -30, -6, -18, "-18.0 dB"},
      {2, "Percussive target", -40, -10, -25, "-25.0 dB"},
      {3, "Peak ceiling", -12, 0, -1, "-1.0 dB"},
      {4, "Capture length", 1, 10, 4, "4.0 s"},
      {kBypass, "Bypass", 0, 1, 0, "off"},
  };
  ASSERT_EQ(params->count(p.get()), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    clap::ParamInfo info;
    ASSERT_TRUE(params->getInfo(p.get(), i, &info));
    EXPECT_EQ(info.id, r.id);
    EXPECT_STREQ(info.name, r.name);
    EXPECT_EQ(info.minValue, r.min);
    EXPECT_EQ(info.maxValue, r.max);
    EXPECT_EQ(info.defaultValue, r.def);
    EXPECT_TRUE(info.flags & clap::kParamIsAutomatable);
    EXPECT_EQ((info.flags & clap::kParamIsBypass) != 0, r.id == kBypass);
    double v = -99;
    ASSERT_TRUE(params->getValue(p.get(), r.id, &v));
    EXPECT_EQ(v, r.def);
    char text[64];
    ASSERT_TRUE(params->valueToText(p.get(), r.id, r.def, text, sizeof text));
    EXPECT_STREQ(text, r.defText);
    double back = -99;
    ASSERT_TRUE(params->textToValue(p.get(), r.id, text, &back));
    EXPECT_EQ(back, r.def);
    if (r.id != kBypass) {
      const std::string typed = std::string("-3.5 ") + (r.id == 4 ? "s" : "dB");
      ASSERT_TRUE(params->textToValue(p.get(), r.id, typed.c_str(), &back));
      EXPECT_EQ(back, std::clamp(-3.5, r.min, r.max));  // held to the range
    }
  }
  double v;
  EXPECT_FALSE(params->getValue(p.get(), 5, &v));
  EXPECT_TRUE(params->textToValue(p.get(), kBypass, "on", &v));
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(params->textToValue(p.get(), kBypass, "maybe", &v));
}

// Host values come as events in process, the last of each before the block.
TEST(ClapAudio, HostValuesArriveAsEventsInProcess) {
  for (const bool is64 : {false, true}) {
    SCOPED_TRACE(is64 ? "64-bit" : "32-bit");
    Host host;
    Plugin p(factory(), host.get());
    ASSERT_TRUE(p && p.get()->init(p.get()) && activate(p));
    p.buffers(kBlock, 2, is64);
    InEvents ev;
    ev.value(kTrim, -3.0);
    ev.value(kTrim, 6.0);
    for (int c = 0; c < 2; ++c) {
      std::fill(p.in32[c].begin(), p.in32[c].end(), 0.25f);
      std::fill(p.in64[c].begin(), p.in64[c].end(), 0.25);
    }
    for (int b = 0; b < kRate / kBlock; ++b) p.process(kBlock, b == 0 ? &ev : nullptr);
    const double out = is64 ? p.out64[1][kBlock - 1] : p.out32[1][kBlock - 1];
    EXPECT_NEAR(db(out / 0.25), 6.0, 0.01);
    const auto* params = p.ext<clap::PluginParams>(clap::kExtParams);
    double v = 0;
    ASSERT_TRUE(params->getValue(p.get(), kTrim, &v));
    EXPECT_EQ(v, 6.0);
    // The host's bypass switch passes the input through.
    InEvents bypass;
    bypass.value(kBypass, 1.0);
    p.process(kBlock, &bypass);
    EXPECT_DOUBLE_EQ(is64 ? p.out64[0][10] : p.out32[0][10], 0.25);
  }
}

// One state for both formats: what either saves, the other loads, and saves
// again byte for byte; the host's streams may take or give a few bytes at a
// time; a stream that fails half-way restores nothing.
TEST(ClapState, TheVst3ComponentStateByteForByte) {
  const std::vector<char> trimmed = stateWithTrim(6.0);
  std::string error;
  auto vstModule = vst3host::Module::load(LIL_BUNDLE_PATH, error);
  ASSERT_TRUE(vstModule) << error;
  auto context = vst3host::HostContext::make(false);

  // CLAP -> VST 3 -> CLAP.
  auto vst = vst3host::Instance::create(*vstModule, *context.get(), error);
  ASSERT_TRUE(vst) << error;
  ASSERT_EQ(vst->setState(std::vector<unsigned char>(trimmed.begin(), trimmed.end())), vst3::kResultOk);
  std::vector<unsigned char> fromVst;
  ASSERT_TRUE(vst->getState(fromVst));
  EXPECT_EQ(std::vector<char>(fromVst.begin(), fromVst.end()), trimmed);
  vst.reset();

  Host host;
  Plugin p(factory(), host.get());
  ASSERT_TRUE(p && p.get()->init(p.get()));
  ASSERT_TRUE(claptest::loadState(p, std::vector<char>(fromVst.begin(), fromVst.end())));
  EXPECT_EQ(host.valueRescans, 1);  // the host reads the restored values again
  std::vector<char> again;
  ASSERT_TRUE(claptest::saveState(p, again, 3));
  EXPECT_EQ(again, trimmed);
  ASSERT_TRUE(activate(p));
  EXPECT_NEAR(db(settledGain(p)), 6.0, 0.01);

  // A stream error half-way: refused, and the instance keeps its state.
  Plugin q(factory(), host.get());
  ASSERT_TRUE(q && q.get()->init(q.get()));
  EXPECT_FALSE(claptest::loadState(q, trimmed, 5, trimmed.size() / 2));
  std::vector<char> untouched;
  ASSERT_TRUE(claptest::saveState(q, untouched));
  EXPECT_EQ(untouched, stateWithTrim(0.0));
  EXPECT_FALSE(host.messages().empty());  // the host was told why
}

// What real hosts do to a plug-in, each with what must hold afterwards.
struct HostBehaviour {
  const char* name;
  bool nothingOffered;  // every host extension null
  std::function<void(Host&, Plugin&)> run;
};

class ClapSurvives : public ::testing::TestWithParam<HostBehaviour> {};

TEST_P(ClapSurvives, WhatRealHostsDo) {
  Host host(GetParam().nothingOffered ? Host::nothing() : Host::Offer{});
  {
    Plugin p(factory(), host.get());
    ASSERT_TRUE(p);
    GetParam().run(host, p);
  }
  // Whatever the order, destroy leaves nothing registered with the host.
  EXPECT_TRUE(host.timers().empty());
  EXPECT_TRUE(host.fds().empty());
  EXPECT_EQ(host.offMainCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ClapSurvives,
    ::testing::Values(
        // A scanner's instance: init with every extension null, every query
        // answered, never activated.
        HostBehaviour{"ThrowAwayInstanceWithNothingOffered", true,
                      [](Host& host, Plugin& p) {
                        ASSERT_TRUE(p.get()->init(p.get()));
                        for (const char* id : {clap::kExtParams, clap::kExtState, clap::kExtAudioPorts, clap::kExtGui,
                                               clap::kExtLatency, clap::kExtTimerSupport})
                          EXPECT_NE(p.ext<void>(id), nullptr) << id;
                        const auto* ports = p.ext<clap::PluginAudioPorts>(clap::kExtAudioPorts);
                        clap::AudioPortInfo info;
                        ASSERT_TRUE(ports->get(p.get(), 0, false, &info));
                        EXPECT_EQ(info.channelCount, 2u);
                        EXPECT_EQ(p.ext<clap::PluginLatency>(clap::kExtLatency)->get(p.get()), 0u);
                        EXPECT_EQ(host.callbackRequests + host.flushRequests + host.dirtyMarks, 0);
                      }},
        // Qtractor: the saved state comes after activate.
        HostBehaviour{"StateLoadAfterActivate", false,
                      [](Host&, Plugin& p) {
                        ASSERT_TRUE(p.get()->init(p.get()) && activate(p));
                        ASSERT_TRUE(claptest::loadState(p, stateWithTrim(6.0)));
                        EXPECT_NEAR(db(settledGain(p)), 6.0, 0.01);
                      }},
        // Qtractor: the transport stops the calls, and quitting deactivates
        // (or destroys) without stop_processing.
        HostBehaviour{"NoStopProcessingBeforeDeactivate", false,
                      [](Host&, Plugin& p) {
                        ASSERT_TRUE(p.get()->init(p.get()) && activate(p));
                        EXPECT_NEAR(db(settledGain(p)), 0.0, 0.01);
                        p.get()->deactivate(p.get());
                        ASSERT_TRUE(activate(p));  // and again
                        EXPECT_NEAR(db(settledGain(p)), 0.0, 0.01);
                      }},
        HostBehaviour{"DestroyWhileProcessing", false,
                      [](Host&, Plugin& p) {
                        ASSERT_TRUE(p.get()->init(p.get()) && activate(p));
                        settledGain(p);
                        p.destroy();
                      }},
        // The first block has a transport without a playing flag, or none.
        HostBehaviour{"FirstProcessWithAnEmptyTransport", false,
                      [](Host&, Plugin& p) {
                        ASSERT_TRUE(p.get()->init(p.get()) && activate(p));
                        clap::EventTransport empty{};
                        empty.header = {sizeof empty, 0, clap::kCoreEventSpace, clap::kEventTransport, 0};
                        InEvents ev;
                        ev.value(kTrim, 6.0);
                        EXPECT_NEAR(db(settledGain(p, &ev, &empty)), 6.0, 0.01);
                        EXPECT_NEAR(db(settledGain(p, nullptr, nullptr)), 6.0, 0.01);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that restarts the plug-in synchronously, inside the plug-in's own
// request_restart call, closing the editor on the way (as Qtractor does):
// here because the track became mono while active with the editor open.
TEST(ClapEditor, ASynchronousRestartClosesTheEditorInsideTheRequest) {
  if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  HostWindow screen;
  ASSERT_TRUE(screen.ok()) << "Xvfb did not start";
  const Window parent = screen.parent;

  Host::Offer offer;
  offer.trackInfo = true;
  Host host(offer);
  host.trackName = "Drums";
  host.trackChannels = 2;
  {
    Plugin p(factory(), host.get());
    ASSERT_TRUE(p && p.get()->init(p.get()) && activate(p));
    const auto* gui = p.ext<clap::PluginGui>(clap::kExtGui);
    ASSERT_TRUE(gui && gui->isApiSupported(p.get(), clap::kWindowApiX11, false));
    EXPECT_FALSE(gui->isApiSupported(p.get(), clap::kWindowApiX11, true));
    ASSERT_TRUE(gui->create(p.get(), clap::kWindowApiX11, false));
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->getSize(p.get(), &w, &h));
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 440u);
    clap::Window win{};
    win.api = clap::kWindowApiX11;
    win.x11 = parent;
    ASSERT_TRUE(gui->setParent(p.get(), &win));
    ASSERT_TRUE(gui->show(p.get()));
    // The editor's frame step and its X connection on the host's loop, next
    // to the idle step's timer and the instance's own wake-up descriptor.
    EXPECT_EQ(host.timers().size(), 2u);
    EXPECT_EQ(host.fds().size(), 2u);
    for (const auto& [id, period] : host.timers()) p.ext<clap::PluginTimerSupport>(clap::kExtTimerSupport)->onTimer(p.get(), id);

    host.onRestart = [&] {
      p.get()->stopProcessing(p.get());
      p.get()->deactivate(p.get());
      gui->hide(p.get());
      gui->destroy(p.get());
      ASSERT_TRUE(activate(p));
    };
    host.trackChannels = 1;
    p.ext<clap::PluginTrackInfo>(clap::kExtTrackInfo)->changed(p.get());
    EXPECT_EQ(host.restartRequests, 1);
    EXPECT_EQ(host.fds().size(), 1u);  // the editor's went inside the call
    EXPECT_EQ(host.timers().size(), 1u);
    EXPECT_EQ(host.portRescans, 1);
    clap::AudioPortInfo info;
    ASSERT_TRUE(p.ext<clap::PluginAudioPorts>(clap::kExtAudioPorts)->get(p.get(), 0, true, &info));
    EXPECT_EQ(info.channelCount, 1u);
    EXPECT_STREQ(info.portType, clap::kPortMono);
    p.buffers(kBlock, 1);
    std::fill(p.in32[0].begin(), p.in32[0].end(), 0.25f);
    EXPECT_EQ(p.process(kBlock), clap::kProcessContinue);
    EXPECT_FLOAT_EQ(p.out32[0][kBlock - 1], 0.25f);
    // And the editor opens again afterwards.
    ASSERT_TRUE(gui->create(p.get(), clap::kWindowApiX11, false));
    ASSERT_TRUE(gui->setParent(p.get(), &win));
    EXPECT_EQ(host.fds().size(), 2u);
  }
  EXPECT_TRUE(host.timers().empty());
  EXPECT_TRUE(host.fds().empty());
  EXPECT_EQ(host.offMainCalls, 0);
}

// A drag on the editor's Trim knob reaches the host as a gesture: begin,
// values, end, as output events of the next process call, or of a flush
// while the host does not process; the host is asked for a flush.
TEST(ClapEditor, AKnobDragLeavesAsAGestureOfOutputEvents) {
  if (!xtest::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  HostWindow screen;
  ASSERT_TRUE(screen.ok()) << "Xvfb did not start";
  Display* d = screen.d;
  const Window parent = screen.parent;

  Host host;
  Plugin p(factory(), host.get());
  ASSERT_TRUE(p && p.get()->init(p.get()));
  const auto* gui = p.ext<clap::PluginGui>(clap::kExtGui);
  const auto* timers = p.ext<clap::PluginTimerSupport>(clap::kExtTimerSupport);
  const auto* fds = p.ext<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
  const auto* params = p.ext<clap::PluginParams>(clap::kExtParams);
  ASSERT_TRUE(gui->create(p.get(), clap::kWindowApiX11, false));
  clap::Window win{};
  win.api = clap::kWindowApiX11;
  win.x11 = parent;
  ASSERT_TRUE(gui->setParent(p.get(), &win) && gui->show(p.get()));
  // The host's loop: the editor's X connection and its frame step.
  const auto loop = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      for (const int fd : host.fds()) fds->onFd(p.get(), fd, 1);
      for (const auto& [id, period] : host.timers()) timers->onTimer(p.get(), id);
      usleep(10000);
    }
  };
  Window root = 0, up = 0, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(d, parent, &root, &up, &kids, &n) && n == 1);
  const Window view = kids[0];
  XFree(kids);
  // Input counts once the panel is drawn (its hit map comes with a frame):
  // the loop runs until the knob's pixels differ from the corner's.
  const auto drawn = [&] {
    XImage* img = XGetImage(d, view, 0, 0, 720, 440, AllPlanes, ZPixmap);
    if (!img) return false;
    const bool differ = XGetPixel(img, 481, 90) != XGetPixel(img, 700, 420);
    XDestroyImage(img);
    return differ;
  };
  for (int i = 0; i < 500 && !drawn(); ++i) loop(1);
  ASSERT_TRUE(drawn()) << "the panel was never drawn";
  loop(2);

  // Up 60 pixels from the middle of the Trim knob.
  const int x = 481, y = 103;
  XEvent e{};
  e.xbutton = {ButtonPress, 0, True, d, view, root, None, 1000, x, y, x, y, 0, Button1, True};
  XSendEvent(d, view, False, ButtonPressMask, &e);
  for (int dy = 10; dy <= 60; dy += 10) {
    XEvent m{};
    m.xmotion = {MotionNotify, 0, True, d, view, root, None, static_cast<Time>(1000 + dy), x, y - dy, x, y - dy,
                 Button1Mask, 0, True};
    XSendEvent(d, view, False, PointerMotionMask, &m);
    XSync(d, False);
    loop(2);
  }
  e.xbutton.type = ButtonRelease;
  e.xbutton.time = 1100;
  e.xbutton.y = e.xbutton.y_root = y - 60;
  e.xbutton.state = Button1Mask;
  XSendEvent(d, view, False, ButtonReleaseMask, &e);
  XSync(d, False);
  loop(5);

  // Not processing: the host flushes, and takes the whole gesture; a small
  // output list takes it over several calls without losing any.
  EXPECT_GT(host.flushRequests.load(), 0);
  OutEvents out(2);
  std::vector<OutEvents::Event> got;
  for (int i = 0; i < 100; ++i) {
    out.clear();
    params->flush(p.get(), InEvents().get(), out.get());
    got.insert(got.end(), out.events().begin(), out.events().end());
    if (out.events().empty()) break;
  }
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front().type, clap::kEventParamGestureBegin);
  EXPECT_EQ(got.back().type, clap::kEventParamGestureEnd);
  double last = 0;
  for (const auto& ev : got) {
    EXPECT_EQ(ev.id, kTrim);
    if (ev.type == clap::kEventParamValue) last = ev.value;
  }
  EXPECT_GT(last, 0.5);  // dB, up from 0
  double now = 0;
  ASSERT_TRUE(params->getValue(p.get(), kTrim, &now));
  EXPECT_EQ(now, last);

  // Processing: a drag on the Sustained target knob (another knob: no
  // double click) leaves from the next block.
  ASSERT_TRUE(activate(p));
  const int sx = 575;
  e.xbutton.type = ButtonPress;
  e.xbutton.state = 0;
  e.xbutton.time = 10000;
  e.xbutton.x = e.xbutton.x_root = sx;
  e.xbutton.y = e.xbutton.y_root = y;
  XSendEvent(d, view, False, ButtonPressMask, &e);
  XSync(d, False);
  loop(2);
  XEvent m{};
  m.xmotion = {MotionNotify, 0, True, d, view, root, None, 10100, sx, y - 30, sx, y - 30, Button1Mask, 0, True};
  XSendEvent(d, view, False, PointerMotionMask, &m);
  XSync(d, False);
  loop(2);
  e.xbutton.time = 10200;
  e.xbutton.type = ButtonRelease;
  e.xbutton.state = Button1Mask;
  e.xbutton.y = e.xbutton.y_root = y - 30;
  XSendEvent(d, view, False, ButtonReleaseMask, &e);
  XSync(d, False);
  loop(5);
  OutEvents fromBlock;
  p.process(kBlock, nullptr, &fromBlock);
  ASSERT_GE(fromBlock.events().size(), 3u);
  EXPECT_EQ(fromBlock.events().front().type, clap::kEventParamGestureBegin);
  EXPECT_EQ(fromBlock.events().back().type, clap::kEventParamGestureEnd);
  for (const auto& ev : fromBlock.events()) EXPECT_EQ(ev.id, 1u);  // Sustained target
  gui->destroy(p.get());
  p.destroy();
}

// The host's track name is the instance's name, as a VST 3 channel context's
// is; without one it is named as a VST 3 instance without a context.
// A host that never calls on_main_thread and runs none of our timers (as
// Qtractor once an editor was closed) still hears of a change the idle step
// made on our own thread: through a descriptor of ours on its loop, on its
// main thread.
TEST(ClapState, AChangeOffTheMainThreadReachesAHostWithoutTimersThroughItsLoop) {
  Host::Offer offer;
  offer.timers = false;
  Host host(offer);
  Plugin p(factory(), host.get());
  ASSERT_TRUE(p && p.get()->init(p.get()));
  const auto* fds = p.ext<clap::PluginPosixFdSupport>(clap::kExtPosixFdSupport);
  ASSERT_FALSE(host.fds().empty());
  vuvir::shm::SegmentView view(claptest::ownSegment().c_str());
  ASSERT_EQ(view.attach(true), vuvir::shm::ViewStatus::Ok);
  vuvir::shm::LiveSlot rows[vuvir::shm::kSlotCount];
  int n = 0;
  for (int i = 0; i < 500 && n == 0; ++i) {
    n = vuvir::shm::listLive(*view.seg, static_cast<long long>(std::time(nullptr)), rows);
    if (n == 0) usleep(10000);
  }
  ASSERT_EQ(n, 1) << "the idle step never published the row";
  // Locked from outside: the idle step, on our thread, marks the state dirty.
  ASSERT_TRUE(vuvir::shm::postCommand(view.seg, rows[0].slot, rows[0].owner, vuvir::shm::Cmd::Lock, 1));
  // The host's loop: only its descriptors.
  for (int i = 0; i < 500 && host.dirtyMarks == 0; ++i) {
    std::vector<pollfd> polled;
    for (const int fd : host.fds()) polled.push_back(pollfd{fd, POLLIN, 0});
    ASSERT_GE(::poll(polled.data(), polled.size(), 10), 0);
    for (const pollfd& f : polled)
      if (f.revents) fds->onFd(p.get(), f.fd, clap::kPosixFdRead);
  }
  EXPECT_GE(host.dirtyMarks.load(), 1);
  EXPECT_EQ(host.dirtyMarksOffMain.load(), 0);
  EXPECT_EQ(host.offMainCalls.load(), 0);
}

TEST(ClapTrack, TheTrackNameNamesTheInstance) {
  for (const bool offered : {true, false}) {
    Host::Offer offer;
    offer.trackInfo = offered;
    Host host(offer);
    host.trackName = "Drum Bus";
    Plugin p(factory(), host.get());
    ASSERT_TRUE(p && p.get()->init(p.get()));
    // One idle step publishes the row.
    for (const auto& [id, period] : host.timers()) p.ext<clap::PluginTimerSupport>(clap::kExtTimerSupport)->onTimer(p.get(), id);
    vuvir::shm::SegmentView view(claptest::ownSegment().c_str());
    ASSERT_EQ(view.attach(false), vuvir::shm::ViewStatus::Ok);
    vuvir::shm::LiveSlot rows[vuvir::shm::kSlotCount];
    const int n = vuvir::shm::listLive(*view.seg, static_cast<long long>(std::time(nullptr)), rows);
    ASSERT_EQ(n, 1);
    if (offered)
      EXPECT_STREQ(rows[0].info.name, "Drum Bus");
    else
      EXPECT_STREQ(rows[0].info.name, ("Instance " + std::to_string(rows[0].slot + 1)).c_str());
  }
}
