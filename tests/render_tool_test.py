#!/usr/bin/env python3
"""levelsinline plugin-info and render against the built bundle.

  render_tool_test.py LEVELSINLINE BUNDLE WORKDIR

plugin-info --json must describe the class and its parameters; render must
apply Trim and a restored state to a file (32- and 64-bit, any block size),
save a state that restores the same gain, and refuse bad input with one line
on stderr and exit code 2, and hold against hostile input (same file in and
out, full disk, a directory or an endless device as state, stepped values).
Prints "RENDER-TOOL-PASS" on success.
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "ardour"))
import wavfile  # noqa: E402

TOOL, BUNDLE, WORK = sys.argv[1:4]
# The instances this test makes join a registry segment of its own.
SEG = "lil_rendertest_%d" % os.getpid()
os.environ["LEVELSINLINE_SEGMENT"] = SEG


def run(*args):
    return subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def fail(msg):
    print("RENDER-TOOL-FAIL: " + msg)
    sys.exit(1)


def gain_db(out_path, in_path):
    _, o = wavfile.read(out_path)
    _, i = wavfile.read(in_path)
    if len(o) != len(i) or any(len(a) != len(b) for a, b in zip(o, i)):
        fail("%s: shape differs from the input" % out_path)
    return [20 * math.log10(wavfile.rms(a) / wavfile.rms(b)) for a, b in zip(o, i)]


def main():
    try:
        run_all()
    finally:
        try:
            os.unlink("/dev/shm/" + SEG)
        except OSError:
            pass


def run_all():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    p = lambda n: os.path.join(WORK, n)  # noqa: E731

    r = run("plugin-info", BUNDLE, "--json")
    if r.returncode != 0:
        fail("plugin-info exit %d: %s" % (r.returncode, r.stderr))
    info = json.loads(r.stdout)
    c = info["classes"][0]
    if (info["factory"]["vendor"] != "OrvoAudio" or c["cid"] != "F2AEE70D00DE4F4E4F72766F4C6E7570"
            or c["name"] != "LevelsInLine" or c["subCategories"] != "Fx|Tools"):
        fail("plugin-info: unexpected factory or class: %s" % r.stdout)
    titles = [(q["title"], q["min"], q["max"], q["default"], q["display"]["default"]) for q in info["parameters"]]
    if titles[0] != ("Trim", -24, 24, 0, "0.0") or titles[5][0] != "Bypass" or len(titles) != 6:
        fail("plugin-info: unexpected parameters %s" % titles)
    if [b["channels"] for b in info["buses"]] != [2, 2]:
        fail("plugin-info: unexpected buses %s" % info["buses"])

    wavfile.write_float(p("mono.wav"), 48000, wavfile.sine(48000, 0.5, 440, -12))
    stereo = [wavfile.sine(44100, 0.5, 330, -12), wavfile.sine(44100, 0.5, 550, -20)]
    # A stereo float WAV, interleaved.
    frames = len(stereo[0])
    data = struct.pack("<%df" % (2 * frames), *[v for pair in zip(*stereo) for v in pair])
    with open(p("stereo.wav"), "wb") as f:
        fmt = struct.pack("<HHIIHH", 3, 2, 44100, 44100 * 8, 8, 32)
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)

    cases = [
        ("mono.wav", ["--set", "Trim=6"], 6.0),
        ("stereo.wav", ["--set", "Trim=-9.5", "--block", "37"], -9.5),
        ("stereo.wav", ["--set", "Trim=3", "--float64", "--block", "8192"], 3.0),
        ("mono.wav", [], 0.0),
        # Between the display's 0.1 dB steps: applied as given.
        ("mono.wav", ["--set", "Trim=0.04"], 0.04),
        ("mono.wav", ["--set", "Trim=0.26"], 0.26),
    ]
    for i, (src, opts, want) in enumerate(cases):
        out = p("out%d.wav" % i)
        r = run("render", BUNDLE, p(src), out, *opts)
        if r.returncode != 0:
            fail("render %s %s: exit %d %s" % (src, opts, r.returncode, r.stderr))
        for g in gain_db(out, p(src)):
            if abs(g - want) > 0.001:
                fail("render %s %s: gain %.3f dB, want %.1f" % (src, opts, g, want))

    # A saved state restores the same Trim; a crafted one stages its result.
    r = run("render", BUNDLE, p("mono.wav"), p("a.wav"), "--set", "Trim=4.5", "--save-state", p("s.bin"))
    st = open(p("s.bin"), "rb").read() if r.returncode == 0 else b""
    if len(st) != 172 or struct.unpack_from("<d", st, 8)[0] != 4.5:
        fail("--save-state wrote %d bytes: %s" % (len(st), r.stderr))
    r = run("render", BUNDLE, p("mono.wav"), p("b.wav"), "--state", p("s.bin"))
    if r.returncode != 0 or abs(gain_db(p("b.wav"), p("mono.wav"))[0] - 4.5) > 0.01:
        fail("--state did not restore Trim: %s" % r.stderr)
    crafted = bytearray(st)
    struct.pack_into("<d", crafted, 8, 0.0)
    struct.pack_into("<Iiffff", crafted, 72, 1, 2, -30.0, -6.0, 0.5, 6.0)
    open(p("c.bin"), "wb").write(bytes(crafted))
    r = run("render", BUNDLE, p("mono.wav"), p("c.wav"), "--state", p("c.bin"))
    if r.returncode != 0 or abs(gain_db(p("c.wav"), p("mono.wav"))[0] - 5.0) > 0.01:
        fail("a restored result did not stage +5 dB: %s" % r.stderr)

    open(p("junk.bin"), "wb").write(b"not a state")
    bad = [
        [],
        ["render", BUNDLE],
        ["render", p("nowhere.vst3"), p("mono.wav"), p("x.wav")],
        ["render", BUNDLE, p("missing.wav"), p("x.wav")],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--set", "Nope=1"],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--set", "Trim=25"],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--set", "Trim"],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--block", "0"],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--state", p("junk.bin")],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--state", p("absent.bin")],
        ["render", BUNDLE, p("mono.wav"), p("x.wav"), "--frobnicate"],
        ["plugin-info"],
        ["plugin-info", p("nowhere.vst3")],
        ["plugin-info", p("mono.wav")],
    ]
    for args in bad:
        r = run(*args)
        lines = r.stderr.strip().splitlines()
        if r.returncode != 2 or (args and len(lines) != 1):
            fail("%s: exit %d, stderr %r (want exit 2 and one line)" % (args, r.returncode, r.stderr))

    hostile(p, st)

    shutil.rmtree(WORK, ignore_errors=True)
    print("RENDER-TOOL-PASS")


def syscalls(*args):
    """Read and write system calls of one run of the tool, from /proc."""
    proc = subprocess.Popen([TOOL] + list(args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)  # exited, not yet reaped
    with open("/proc/%d/io" % proc.pid) as f:
        io = dict(line.split(": ") for line in f.read().splitlines())
    if proc.wait() != 0:
        fail("%s: exit %d" % (args, proc.returncode))
    return int(io["syscr"]) + int(io["syscw"])


def hostile(p, state):
    """Bad files and hostile arguments: never lose data, never claim success
    for nothing, never crash or run out of memory; one line on stderr."""
    src = p("keep.wav")
    wavfile.write_float(src, 48000, wavfile.sine(48000, 0.5, 440, -12))
    original = open(src, "rb").read()
    os.link(src, p("keep-link.wav"))
    os.symlink(src, p("keep-sym.wav"))
    open(p("s.bin"), "wb").write(state)
    fmt = struct.pack("<HHIIHH", 1, 1, 48000, 96000, 2, 16)
    pcm = struct.pack("<%dh" % 48000, *([3000, -3000] * 24000))
    with open(p("empty-data.wav"), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt +
                b"data" + struct.pack("<I", 0))
    with open(p("long-header.wav"), "wb") as f:  # promises 10 s, holds 1 s
        f.write(b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt +
                b"data" + struct.pack("<I", 10 * len(pcm)) + pcm)

    r = lambda *a: ["render", BUNDLE, src] + list(a)  # noqa: E731
    cases = [  # arguments, exit code, text on stderr
        (r(src), 2, "is the input file"),
        (r(p("keep-link.wav")), 2, "is the input file"),
        (r(p("keep-sym.wav")), 2, "is the input file"),
        (r(p("s.bin"), "--state", p("s.bin")), 2, "is the --state file"),
        (r(p("o.wav"), "--save-state", src), 2, "is the input file"),
        (r(p("o.wav"), "--save-state", p("o.wav")), 2, "is OUT"),
        (r(p("o.wav"), "--save-state", "/dev/full"), 1, "writing state file '/dev/full' failed: No space left"),
        (r("/dev/full"), 2, "cannot write '/dev/full'"),
        (r(p("o.wav"), "--state", WORK), 2, "is a directory"),
        (r(p("o.wav"), "--state", "/dev/zero"), 2, "is larger than 1 MiB"),
        (["render", BUNDLE, p("empty-data.wav"), p("o.wav")], 2, "holds no audio"),
        (r(p("o.wav"), "--set", "Bypass=0.5"), 2, "Bypass is 0 or 1, not 0.5"),
        (r(p("o.wav"), "--set", "Trim=-24.0000001"), 2, "from -24 to 24, not -24.0000001"),
        (r(p("o.wav"), "--set", "Bypass=1"), 0, ""),
        (["render", BUNDLE, p("long-header.wav"), p("o.wav")], 0, "damaged header (data : 960000 (should be 96000))"),
    ]
    for args, code, text in cases:
        res = run(*args)
        lines = res.stderr.strip().splitlines()
        if res.returncode != code or (text and (len(lines) != 1 or text not in lines[0])) or (not text and lines):
            fail("%s: exit %d, stderr %r (want exit %d and %r)" % (args[3:], res.returncode, res.stderr, code, text))
    if open(src, "rb").read() != original:
        fail("the input file changed")
    res = run("render", BUNDLE, p("long-header.wav"), p("o.wav"))
    if "rendered 48000 frames" not in res.stdout:
        fail("a damaged header: %r" % res.stdout)

    # The file I/O does not depend on the block size: a block of one frame
    # costs no system calls of its own.
    small = syscalls(*r(p("o1.wav"), "--block", "4096"))
    one = syscalls(*r(p("o2.wav"), "--block", "1"))
    if one > small + 16:
        fail("--block 1 made %d read and write calls, --block 4096 %d" % (one, small))
    if wavfile.read(p("o1.wav")) != wavfile.read(p("o2.wav")):
        fail("--block 1 and --block 4096 rendered different files")


main()
