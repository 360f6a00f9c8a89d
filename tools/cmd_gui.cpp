// levelsinline gui: a bundle's editor in a window of its own, with the
// instance processing a file (or silence) in real time: the live panel
// without a DAW. Our host library stands in for a Linux host: a frame with a
// run loop, host-side resizing, and an audio thread.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli.h"
#include "plugin/SegmentName.h"
#include "gui_audio.h"
#include "vst3host/vst3host.h"
#include "vst3host/editor_host.h"

namespace tools {

namespace {

const char kHelp[] =
    "usage: levelsinline gui BUNDLE [IN] [--name TRACK] [--scale S] [--segment NAME]\n"
    "\n"
    "Opens the editor of the VST 3 BUNDLE in a window of its own and plays IN\n"
    "(mono or stereo; anything libsndfile reads) through the plug-in at real-time\n"
    "pace, over and over; without IN the plug-in hears silence. Nothing is played\n"
    "out loud. Needs an X display ($DISPLAY). Closing the window, Ctrl+C or\n"
    "SIGTERM ends it.\n"
    "\n"
    "options:\n"
    "  --name TRACK    the track name the host gives the instance\n"
    "  --scale S       the host's content scale factor, 0.5 to 4 (pixels per point)\n"
    "  --segment NAME  join the shared-memory segment NAME (1 to 64 of A-Z a-z\n"
    "                  0-9 _ -) instead of \"oa_levelsinline\", so the instance meets\n"
    "                  only others given the same name (sets LEVELSINLINE_SEGMENT)\n"
    "\n"
    "It prints one line when the editor is attached:\n"
    "  gui: editor attached in window 0xID (WxH)\n"
    "and one per size the window takes afterwards (\"gui: window WxH\").\n"
    "\n"
    "exit status: 0 after the window was closed, 1 when the editor could not be\n"
    "opened, 2 bad input (arguments, IN, a bundle that does not load).\n";

volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

struct Options {
  const char* bundle = nullptr;
  const char* in = nullptr;
  const char* name = nullptr;
  const char* segment = nullptr;
  double scale = 0;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (isHelp(a)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a[0] == '-' && a[1] == '-') {
      const bool known = !std::strcmp(a, "--name") || !std::strcmp(a, "--scale") || !std::strcmp(a, "--segment");
      if (!known) return badInput("gui: unknown option '%s' (try 'levelsinline gui --help')", a);
      if (i + 1 >= argc) return badInput("gui: %s needs a value", a);
      const char* v = argv[++i];
      if (!std::strcmp(a, "--name")) {
        o.name = v;
      } else if (!std::strcmp(a, "--segment")) {
        if (!levelsinline::plainSegmentName(v))
          return badInput("gui: --segment takes 1 to 64 of A-Z a-z 0-9 _ -, not '%s'", v);
        o.segment = v;
      } else if (!parseDouble(v, o.scale) || o.scale < 0.5 || o.scale > 4) {
        return badInput("gui: --scale must be a number from 0.5 to 4, not '%s'", v);
      }
      continue;
    }
    if (!o.bundle) {
      o.bundle = a;
    } else if (!o.in) {
      o.in = a;
    } else {
      return badInput("gui: unexpected argument '%s'", a);
    }
  }
  if (!o.bundle) return badInput("gui: needs BUNDLE (try 'levelsinline gui --help')");
  return -1;
}

}  // namespace

int runGui(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;
  // Read by the instance when it is constructed.
  if (o.segment) ::setenv("LEVELSINLINE_SEGMENT", o.segment, 1);

  GuiAudio audio;
  std::string why;
  if (!audio.open(o.in, why)) return badInput("gui: %s", why.c_str());

  std::string error;
  auto context = vst3host::HostContext::make(false, "levelsinline gui");
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("gui: %s", error.c_str());
  auto inst = vst3host::Instance::create(*module, *context.get(), error);
  if (!inst) return badInput("gui: %s", error.c_str());
  if (o.name) {
    auto list = vst3host::AttributeList::make();
    list->setText(vst3::ChannelContext::kChannelNameKey, o.name);
    list->setInt(vst3::ChannelContext::kChannelNameLengthKey, static_cast<vst3::int64>(std::strlen(o.name)));
    inst->setChannelContext(list.get());
  }
  if (!audio.start(*inst)) {
    std::fprintf(stderr, "levelsinline: gui: the plug-in did not start processing\n");
    return 1;
  }

  vst3host::EditorHost::Options eo;
  eo.scale = static_cast<float>(o.scale);
  eo.title = std::string("LevelsInLine") + (o.name ? std::string(" - ") + o.name : std::string());
  auto editor = vst3host::EditorHost::open(inst->controller(), eo, error);
  if (!editor) {
    audio.stop();
    std::fprintf(stderr, "levelsinline: gui: %s\n", error.c_str());
    return 1;
  }
  std::printf("gui: editor attached in window 0x%lx (%dx%d)\n", editor->window().window(), editor->window().width(),
              editor->window().height());
  std::fflush(stdout);

  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  int shownW = editor->window().width(), shownH = editor->window().height();
  while (!gStop && editor->runOnce(50)) {
    if (editor->window().width() != shownW || editor->window().height() != shownH) {
      shownW = editor->window().width();
      shownH = editor->window().height();
      std::printf("gui: window %dx%d\n", shownW, shownH);
      std::fflush(stdout);
    }
  }
  editor.reset();  // the view is removed and released, then the window goes
  audio.stop();
  inst.reset();
  std::printf("gui: closed\n");
  return 0;
}

}  // namespace tools
