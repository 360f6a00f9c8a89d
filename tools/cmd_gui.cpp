// levelsinline gui: a bundle's editor in a window of its own, with the
// instance processing a file (or silence) in real time: the live panel
// without a DAW. Our host library stands in for a Linux host: a frame with a
// run loop, host-side resizing, and an audio thread.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli.h"
#include "plugin/SegmentName.h"
#include "file_io.h"
#include "file_player.h"
#include "options.h"
#include "state_file.h"
#include "vst3host/vst3host.h"
#include "vst3host/editor_host.h"

namespace tools {

namespace {

// sig_atomic_t with volatile is what a signal handler may portably write. The handler does nothing
// else; the main loop tests the flag between passes and does the actual shutdown.
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// A null pointer means the argument was not given, and later code tests for exactly that. A scale
// of 0 likewise means not given: the option accepts only 0.5 to 4, so a user cannot enter it.
struct Options {
  const char* bundle = nullptr;
  const char* in = nullptr;
  const char* name = nullptr;
  const char* segment = nullptr;
  const char* logHost = nullptr;
  const char* saveState = nullptr;
  double scale = 0;
};

// Returns -1 when parsed, otherwise the exit code to leave with.
int parse(int argc, char** argv, Options& o) {
  // The option setters write straight into o. The final 1 is the number of required positionals:
  // BUNDLE must be there, IN may be left out and then stays null.
  const Syntax syntax{
      "gui",
      "usage: levelsinline gui BUNDLE [IN] [--name TRACK] [--scale S] [--segment NAME]\n"
      "                        [--log-host FILE] [--save-state FILE]\n"
      "\n"
      "Opens the editor of the VST 3 BUNDLE in a window of its own and plays IN\n"
      "(mono or stereo; anything libsndfile reads) through the plug-in at real-time\n"
      "pace, over and over; without IN the plug-in hears silence on the channels\n"
      "it has. Nothing is played out loud. Needs an X display ($DISPLAY). Closing\n"
      "the window, Ctrl+C or SIGTERM ends it; so does the X server going away.\n"
      "\n"
      "The effect is offered the file's arrangement (mono or stereo). One that takes\n"
      "another is fitted as a host fits it, and one line says how: a mono file\n"
      "feeds both inputs of a stereo effect; a stereo file goes through a mono\n"
      "effect one channel per instance (two instances set alike; the window shows\n"
      "the first one's editor, and its edits reach both). An effect that fits\n"
      "neither way is refused with exit status 2.\n",
      {
          {"--name", "TRACK", "the track name the host gives the instance", keepText(o.name)},
          {"--scale", "S", "the host's content scale factor, 0.5 to 4 (pixels per\npoint)",
           [&o](const char* v) {
             // An empty string means accepted; other text is the error shown. NaN fails both
             // comparisons and is rejected with the rest.
             if (parseDouble(v, o.scale) && o.scale >= 0.5 && o.scale <= 4) return std::string();
             return format("--scale must be a number from 0.5 to 4, not '%s'", v);
           }},
          segmentOption(o.segment,
                        "join the shared-memory segment NAME (1 to 64 of A-Z a-z\n"
                        "0-9 _ -) instead of \"oa_levelsinline\", so the instance\n"
                        "meets only others given the same name (sets\n"
                        "LEVELSINLINE_SEGMENT)"),
          {"--log-host", "FILE",
           "write what the plug-in tells this host, one line each, as\n"
           "it happens: \"begin ID\", \"perform ID VALUE\" (normalised)\n"
           "and \"end ID\" for parameter edits (ID 0 Trim, 1 Sustained\n"
           "target, 2 Percussive target, 3 Peak ceiling, 4 Capture\n"
           "length), \"dirty 1\" when its state changed, \"restart\n"
           "FLAGS\"; and each key this host's window passed to the\n"
           "editor's view: \"key down|up U+XXXX CODE MODS\n"
           "handled|ignored\" (VST 3 key code and modifier bits)",
           keepText(o.logHost)},
          {"--save-state", "FILE", "save the plug-in's component state when it ends", keepText(o.saveState)},
      },
      "\n"
      "Keys reach the editor through its own window once it takes the keyboard\n"
      "focus (it does when a rename starts); keys that reach this host's window\n"
      "(while it has the focus, or sent to it) are passed to the view as a host\n"
      "that keeps the focus does.\n"
      "\n"
      "It prints one line when the editor is attached:\n"
      "  gui: editor attached in window 0xID (WxH)\n"
      "and one per size the window takes afterwards (\"gui: window WxH\").\n"
      "\n"
      "exit status: 0 after the window was closed, 1 when the editor could not be\n"
      "opened, the X server went away (the state is saved first) or the state\n"
      "was not saved completely, 2 bad input (arguments, IN, a bundle that does\n"
      "not load, a log or state file that cannot be written).\n",
      {{"BUNDLE", &o.bundle}, {"IN", &o.in}},
      1};
  return parseArguments(syntax, argc, argv);
}

// The host's side of the conversation, written as it happens (--log-host).
class HostLog {
 public:
  ~HostLog() {
    if (f_) std::fclose(f_);
  }
  // Mode "w" empties an existing file. On failure errno is left for the caller to report.
  bool open(const char* path) {
    f_ = std::fopen(path, "w");
    return f_ != nullptr;
  }
  // What the plug-in told the host since the last call.
  void handlerEvents(vst3host::RecordingHandler& handler) {
    // Taken before the check for an open log, so that the handler's events are drained in runs
    // without --log-host too and do not pile up over a long session.
    const std::vector<vst3host::HandlerEvent> events = handler.take();
    if (!f_) return;
    for (const vst3host::HandlerEvent& e : events) {
      switch (e.kind) {
        case vst3host::HandlerEvent::BeginEdit: std::fprintf(f_, "begin %u\n", e.id); break;
        case vst3host::HandlerEvent::PerformEdit: std::fprintf(f_, "perform %u %.6f\n", e.id, e.value); break;
        case vst3host::HandlerEvent::EndEdit: std::fprintf(f_, "end %u\n", e.id); break;
        // The event carries its flag as a number; anything other than zero is written as 1.
        case vst3host::HandlerEvent::SetDirty: std::fprintf(f_, "dirty %d\n", e.value != 0 ? 1 : 0); break;
        case vst3host::HandlerEvent::Restart: std::fprintf(f_, "restart 0x%x\n", static_cast<unsigned>(e.flags)); break;
        default: break;
      }
    }
    // Flushed per batch, so a program following the log sees the events while the window is still
    // open. Passes without events cost no flush.
    if (!events.empty()) std::fflush(f_);
  }
  void key(const vst3host::X11HostWindow::Key& k, bool handled) {
    if (!f_) return;
    std::fprintf(f_, "key %s U+%04X %d %d %s\n", k.down ? "down" : "up", static_cast<unsigned>(k.character),
                 k.keyCode, k.modifiers, handled ? "handled" : "ignored");
    std::fflush(f_);
  }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace

// Everything that can be refused as bad input is checked first; then the effect starts, the player
// feeds it from its own thread and this thread runs the editor. Shutdown goes in a fixed order:
// editor, player, effect processing, state, effect. Locals are destroyed in reverse order of
// declaration, so the log, player, module and handler outlive the effect and the editor.
int runGui(int argc, char** argv) {
  Options o;
  if (int r = parse(argc, argv, o); r >= 0) return r;
  // Nothing is played before every file it writes is known to be writable.
  if (const std::string bad =
          checkOutputs({{"the input file", o.in}}, {{"--log-host", o.logHost}, {"--save-state", o.saveState}});
      !bad.empty())
    return badInput("gui: %s", bad.c_str());
  // Read by the instance when it is constructed.
  if (o.segment) ::setenv("LEVELSINLINE_SEGMENT", o.segment, 1);

  HostLog log;
  if (o.logHost && !log.open(o.logHost))
    return badInput("gui: cannot write '%s': %s", o.logHost, std::strerror(errno));

  FilePlayer player;
  std::string why;
  // o.in may be null here, which selects silence; the messages below allow for that as well.
  if (!player.open(o.in, why)) return badInput("gui: %s", why.c_str());

  std::string error;
  auto context = vst3host::HostContext::make(false, "levelsinline gui");
  auto module = vst3host::Module::load(o.bundle, error);
  if (!module) return badInput("gui: %s", error.c_str());
  // Edits and setDirty come on this thread (the framework makes them once
  // its lock is released). Declared before the effect, so it outlives the
  // effect's use of it on every way out.
  vst3host::RecordingHandler handler;
  vst3host::Insert::Setup setup;
  setup.trackChannels = player.channels();  // without IN, the effect's own
  setup.sampleRate = player.sampleRate();
  setup.maxBlock = FilePlayer::kBlock;
  vst3host::Insert::Status status;
  // status tells a misfit between the file's channels and the effect, which gets its own message
  // naming the input, from other failures to create it.
  auto fx = vst3host::Insert::create(*module, *context.get(), setup, status, error);
  if (!fx && status == vst3host::Insert::Status::Refused)
    return badInput("gui: '%s' does not fit this effect: %s", o.in ? o.in : "silence", error.c_str());
  if (!fx) return badInput("gui: %s", error.c_str());
  nameTrack(*fx, o.name);
  // Attached before processing starts, so edits reported from the start onwards are recorded.
  fx->attach(handler);
  if (const std::string note = fx->note(); !note.empty()) {
    std::printf("gui: %s\n", note.c_str());
    std::fflush(stdout);
  }
  if (!fx->start()) {
    std::fprintf(stderr, "levelsinline: gui: the plug-in did not start processing\n");
    return 1;
  }
  FilePlayer::Pace pace;
  // With both set, playback repeats and goes on until player.stop(). Each way out after start()
  // therefore has to call it while the effect still exists.
  pace.loop = true;
  pace.untilStopped = true;
  player.start(*fx, pace);

  vst3host::EditorHost::Options eo;
  eo.scale = static_cast<float>(o.scale);
  eo.title = std::string("LevelsInLine") + (o.name ? std::string(" - ") + o.name : std::string());
  // Captures log and handler by reference; both are declared earlier than the editor and so
  // outlive it. Waiting plug-in events are written first, because otherwise a key would appear in
  // the log ahead of edits made before it.
  eo.onKey = [&](const vst3host::X11HostWindow::Key& k, bool handled) {
    log.handlerEvents(handler);  // in the order they happened
    log.key(k, handled);
  };
  auto editor = vst3host::EditorHost::open(fx->main().controller(), eo, error);
  if (!editor) {
    // The player is already running by now and uses the effect, so it is stopped before the return
    // destroys that effect.
    player.stop();
    std::fprintf(stderr, "levelsinline: gui: %s\n", error.c_str());
    return 1;
  }
  std::printf("gui: editor attached in window 0x%lx (%dx%d)\n", editor->window().window(), editor->window().width(),
              editor->window().height());
  std::fflush(stdout);

  // Installed only once the editor is open; until here both signals keep the action they had, so
  // Ctrl+C during a slow load normally just ends the process.
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  int shownW = editor->window().width(), shownH = editor->window().height();
  // Ends on a signal or when runOnce() reports that the window is done. Which of the two closings
  // it was, by the user or by a lost X server, is asked afterwards.
  while (!gStop && editor->runOnce(50)) {
    fx->deliverOutputChanges();
    log.handlerEvents(handler);
    // Compared once per pass with the last size printed, so several size changes within one pass
    // give a single line with the final size.
    if (editor->window().width() != shownW || editor->window().height() != shownH) {
      shownW = editor->window().width();
      shownH = editor->window().height();
      std::printf("gui: window %dx%d\n", shownW, shownH);
      std::fflush(stdout);
    }
  }
  // The X server going away ends it as cleanly as closing the window does:
  // the state is saved and the instance released, with its registry slot.
  const bool lost = editor->window().lost();
  editor.reset();  // the view is removed and released, then the window goes
  // The feeding thread has to end before processing is switched off, or it could still hand blocks
  // to a stopped effect.
  player.stop();
  fx->stop();
  // A last drain, for events that came in after the loop's final pass, such as those caused by
  // closing the editor.
  log.handlerEvents(handler);
  int exit = 0;
  // Needs the live instance, so it comes before fx.reset(). Only the main instance's state is
  // written, also when a stereo file runs through two mono ones.
  if (o.saveState) exit = saveStateFile(fx->main(), o.saveState, "gui");
  // Released explicitly, so that the closing messages below are printed only once the instance is
  // really gone.
  fx.reset();
  if (lost) {
    const char* display = std::getenv("DISPLAY");
    // The message mentions the state file only when saving was asked for and succeeded.
    const std::string saved = exit == 0 && o.saveState ? std::string(", its state saved in '") + o.saveState + "'" : "";
    std::fprintf(stderr, "levelsinline: gui: the X server '%s' went away: the window is gone, the instance closed%s\n",
                 display ? display : "", saved.c_str());
    // A lost X server gives 1 even if the state was saved; a failed save keeps its own status.
    return exit != 0 ? exit : 1;
  }
  std::printf("gui: closed\n");
  return exit;
}

}  // namespace tools
