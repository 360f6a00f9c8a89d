#!/usr/bin/env python3
"""render, play, gui and plugin-info with third-party VST 3 effects.

  thirdparty_tool_test.py TOOL WORK_DIR GROUP

The effects are Debian's zam-plugins in /usr/lib/vst3, built on another
plug-in framework whose VST 3 layer prints on stderr when a host breaks a
hosting rule. GROUP is one of:

  render  a state saved by render restores (also in play); a file whose
          channels the effect does not take is fitted and the line says how,
          every output channel carrying sound; read-only parameters are
          refused; plugin-info lists every bus with its arrangement and the
          parameters' flags; each --help says what happens to a channel
          mismatch
  play    a stereo file through a mono effect, in real time and faster
  gui     (in an Xvfb of its own) a mono effect with no file hears silence
          on its own channels; a knob dragged in the effect's own editor is
          in the state gui saves

Nothing the effects print may be an assertion or a warning. Prints
THIRDPARTY-TOOL-PASS on success; exits 77 when zam-plugins (or, for gui,
Xvfb and xdotool) is not installed.
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "ardour"))
sys.path.insert(0, HERE)
import wavfile  # noqa: E402
from x11_helpers import Failure, check, missing, read_line, start_xvfb  # noqa: E402

TOOL, WORK, GROUP = sys.argv[1:4]
ZAM = "/usr/lib/vst3"
SEG = "lil_thirdparty_%d" % os.getpid()


def bundle(name):
    return os.path.join(ZAM, name + ".vst3")


def p(name):
    return os.path.join(WORK, name)


def clean(stderr, what):
    """The effects printed no assertion and no warning."""
    for word in ("assertion failure", "warning"):
        check(word not in stderr.lower(), "%s: the effect printed %r:\n%s" % (what, word, stderr[:2000]))


def run(*args, ok=True):
    r = subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if ok:
        check(r.returncode == 0, "%s: exit %d\n%s" % (" ".join(args), r.returncode, r.stderr[:2000]))
        clean(r.stderr, " ".join(args[:2]))
    return r


def levels(path):
    rate, chans = wavfile.read(path)
    return [wavfile.rms(c) for c in chans]


def sounding(path, channels, what):
    got = levels(path)
    check(len(got) == channels, "%s: %d channels out, not %d" % (what, len(got), channels))
    check(all(v > 1e-3 for v in got), "%s: a silent output channel: %s" % (what, got))


def make_inputs():
    wavfile.write_float(p("mono.wav"), 48000, wavfile.sine(48000, 1.0, 440, -12))
    wavfile.write_float_channels(p("stereo.wav"), 48000,
                                 [wavfile.sine(48000, 1.0, 330, -12), wavfile.sine(48000, 1.0, 550, -18)])


def group_render():
    # A state render saved restores, and saves the same bytes again.
    for name, setting in (("ZamComp", "Threshold=-20"), ("ZamCompX2", "Ratio=8"), ("ZamEQ2", "Boost/Cut 1=6"),
                          ("ZamVerb", "Wet / Dry=30")):
        run("render", bundle(name), p("mono.wav"), p("a.wav"), "--set", setting, "--save-state", p(name + ".state"))
        run("render", bundle(name), p("mono.wav"), p("b.wav"), "--state", p(name + ".state"),
            "--save-state", p(name + ".again"))
        with open(p(name + ".state"), "rb") as a, open(p(name + ".again"), "rb") as b:
            check(a.read() == b.read(), "%s: the restored state saves other bytes" % name)
        sounding(p("b.wav"), 1 if name in ("ZamComp", "ZamEQ2") else 2, name + " restored")

    # Channel counts the effect does not take: fitted, and said so in one line.
    cases = [
        ("ZamEQ2", "stereo.wav", 2, "the effect takes mono in, mono out: each channel of the stereo input goes "
                                    "through an instance of its own, and the output is stereo"),
        ("ZamComp", "stereo.wav", 2, "each channel of the stereo input goes through an instance of its own"),
        ("ZamCompX2", "mono.wav", 2, "the effect takes stereo in, stereo out: the mono input feeds both its inputs, "
                                     "and the output is stereo"),
        ("ZamVerb", "mono.wav", 2, "the mono input feeds both its inputs"),
        ("ZamComp", "mono.wav", 1, None),
        ("ZamCompX2", "stereo.wav", 2, None),
    ]
    for name, src, outs, says in cases:
        r = run("render", bundle(name), p(src), p("fit.wav"))
        notes = [l for l in r.stdout.splitlines() if l.startswith("render: ")]
        if says:
            check(len(notes) == 1 and says in notes[0], "%s with %s: says %r" % (name, src, r.stdout))
        else:
            check(not notes, "%s with %s: a note where the arrangement was taken: %r" % (name, src, r.stdout))
        check(("%d channel" % outs) in r.stdout.splitlines()[-1], "%s with %s: %r" % (name, src, r.stdout))
        sounding(p("fit.wav"), outs, "%s with %s" % (name, src))
    # Two instances, one per channel: each channel keeps its own sound.
    run("render", bundle("ZamEQ2"), p("stereo.wav"), p("split.wav"))
    _, ins = wavfile.read(p("stereo.wav"))
    _, outs = wavfile.read(p("split.wav"))
    for c in (0, 1):
        err = max(abs(a - b) for a, b in zip(ins[c], outs[c]))
        check(err < 0.05, "ZamEQ2 per channel: channel %d differs from its input by %g" % (c, err))

    # A read-only parameter is refused with the reason.
    r = run("render", bundle("ZamCompX2"), p("mono.wav"), p("ro.wav"), "--set", "Gain Reduction=5", ok=False)
    check(r.returncode == 2 and "read-only" in r.stderr and len(r.stderr.strip().splitlines()) == 1,
          "--set of a read-only parameter: exit %d %r" % (r.returncode, r.stderr))

    # plugin-info: every bus with its arrangement, every parameter's flags.
    r = run("plugin-info", bundle("ZamCompX2"))
    for line in ('bus:        audio input 0 "Audio Input", stereo, 2 channels, main, active by default',
                 'bus:        audio input 1 "Sidechain Input", mono, 1 channel, aux',
                 'bus:        audio output 0 "Audio Output", stereo, 2 channels, main, active by default'):
        check(line in r.stdout.splitlines(), "plugin-info: no line %r in\n%s" % (line, r.stdout))
    flags = {l.split('"')[1]: l.split(", steps")[1] for l in r.stdout.splitlines() if ", steps" in l}
    check("read-only" in flags["Gain Reduction"], "plugin-info: Gain Reduction flags %r" % flags["Gain Reduction"])
    check("list" in flags["Current Program"] and "program change" in flags["Current Program"],
          "plugin-info: Current Program flags %r" % flags["Current Program"])
    check(flags["Threshold"].strip(", ") == "0, automatable", "plugin-info: Threshold flags %r" % flags["Threshold"])

    for cmd in ("render", "play", "gui"):
        text = " ".join(run(cmd, "--help").stdout.split())
        check("one channel per instance" in text and "refused with exit status 2" in text,
              "%s --help does not say what happens to a channel mismatch" % cmd)


def group_play():
    run("render", bundle("ZamEQ2"), p("mono.wav"), p("a.wav"), "--set", "Boost/Cut 1=6", "--save-state", p("eq.state"))
    for speed in ("max", "4"):
        r = run("play", bundle("ZamEQ2"), p("stereo.wav"), "--speed", speed, "--segment", SEG, "--state",
                p("eq.state"), "--out", p("play.wav"))
        check(r.stdout.splitlines()[0].startswith("play: the effect takes mono in, mono out: each channel"),
              "play: first line %r" % r.stdout)
        sounding(p("play.wav"), 2, "play at speed " + speed)


def group_gui():
    prog = missing("Xvfb", "xdotool")
    if prog:
        print("THIRDPARTY-TOOL-SKIP: %s is not installed (scripts/install-deps.sh --tests)" % prog)
        return 77
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    try:
        # No file: silence on the effect's own (mono) channels.
        g = subprocess.Popen([TOOL, "gui", bundle("ZamComp")], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        read_line(g, r"editor attached", 30)
        time.sleep(1.5)
        g.terminate()
        out, err = g.communicate(timeout=30)
        check(g.returncode == 0, "gui without a file: exit %d %s" % (g.returncode, err))
        clean(err, "gui without a file")

        # ZamComp's Threshold knob, dragged down in its own editor: the edit
        # reaches the processor, so the state gui saves holds it.
        run("render", bundle("ZamComp"), p("mono.wav"), p("a.wav"), "--save-state", p("default.state"))
        log = p("host.log")
        g = subprocess.Popen([TOOL, "gui", bundle("ZamComp"), p("mono.wav"), "--log-host", log,
                              "--save-state", p("gui.state")], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        window = read_line(g, r"editor attached in window (0x[0-9a-f]+)", 30).group(1)
        subprocess.run(["xdotool", "mousemove", "--window", window, "222", "70", "mousedown", "1"], env=env,
                       check=True)
        for _ in range(8):
            subprocess.run(["xdotool", "mousemove_relative", "0", "5"], env=env, check=True)
            time.sleep(0.05)
        subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
        deadline = time.time() + 20
        while time.time() < deadline and "end 7" not in open(log).read():
            time.sleep(0.1)
        check("perform 7 " in open(log).read(),
              "no edit of Threshold (id 7) from a drag at 222,70 of ZamComp's editor: %r" % open(log).read())
        time.sleep(0.3)  # a few blocks carry the edit to the processor
        g.terminate()
        out, err = g.communicate(timeout=30)
        check(g.returncode == 0, "gui: exit %d %s" % (g.returncode, err))
        clean(err, "gui with a knob dragged")
        with open(p("gui.state"), "rb") as a, open(p("default.state"), "rb") as b:
            check(a.read() != b.read(), "the state gui saved does not hold the knob's edit")
        run("render", bundle("ZamComp"), p("mono.wav"), p("b.wav"), "--state", p("gui.state"),
            "--save-state", p("gui.again"))
        with open(p("gui.state"), "rb") as a, open(p("gui.again"), "rb") as b:
            check(a.read() == b.read(), "the state gui saved does not restore as it was")
    finally:
        xvfb.terminate()
    return 0


def main():
    if not os.path.isdir(bundle("ZamComp")):
        print("THIRDPARTY-TOOL-SKIP: %s is missing: Debian's zam-plugins is not installed "
              "(scripts/install-deps.sh --tests installs it)" % bundle("ZamComp"))
        return 77
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    os.environ["LEVELSINLINE_SEGMENT"] = SEG
    try:
        make_inputs()
        status = {"render": group_render, "play": group_play, "gui": group_gui}[GROUP]()
        if status:
            return status
    except Failure as e:
        print("THIRDPARTY-TOOL-FAIL: %s" % e)
        return 1
    finally:
        try:
            os.unlink("/dev/shm/" + SEG)
        except OSError:
            pass
    print("THIRDPARTY-TOOL-PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
