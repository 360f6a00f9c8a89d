#!/usr/bin/env python3
"""The `levelsinline analyze` and `demo` subcommands as a user runs them.

usage: analyze_tool_test.py LEVELSINLINE [unittest arguments, e.g. a class name]
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = None
KEYS = ["file", "sampleRate", "channels", "completed", "blocksKept", "blocksNeeded",
        "valid", "rmsDb", "peakDb", "crestDb", "density", "spreadDb", "heard",
        "stagedAs", "targetDb", "gainDb", "peakHeld", "closeCall", "loudnessLufs"]

# Real recordings shipped by Debian packages (alsa-utils: spoken channel
# names and a noise burst; sound-theme-freedesktop: recorded event sounds).
RECORDINGS = [
    "/usr/share/sounds/alsa/Front_Center.wav",
    "/usr/share/sounds/alsa/Rear_Right.wav",
    "/usr/share/sounds/alsa/Noise.wav",
    "/usr/share/sounds/freedesktop/stereo/complete.oga",
    "/usr/share/sounds/freedesktop/stereo/bell.oga",
    "/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga",
    "/usr/share/sounds/freedesktop/stereo/camera-shutter.oga",
    "/usr/share/sounds/freedesktop/stereo/dialog-warning.oga",
]


def run(*args, timeout=120):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=timeout)


def write_wav(path, channels, frames, value=0):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(int(value).to_bytes(2, "little", signed=True) * channels * frames)


def write_float_wav(path, samples):
    """Mono 32-bit float WAV at 48 kHz, with a fact chunk."""
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, 48000, 192000, 4, 32)
    fact = b"fact" + struct.pack("<II", 4, len(samples))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + len(fact) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + fact)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def syscalls(*args):
    """Read and write system calls of one run of the tool, from /proc."""
    proc = subprocess.Popen([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOWAIT)  # exited, not yet reaped
    with open("/proc/%d/io" % proc.pid) as f:
        io = dict(line.split(": ") for line in f.read().splitlines())
    proc.wait()
    return int(io["syscr"]) + int(io["syscw"])


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        r = run("demo", cls.dir)
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()


class BadInput(Fixture):
    def expect_bad(self, *args, text=""):
        r = run("analyze", *args)
        self.assertEqual(r.returncode, 2, args)
        self.assertEqual(r.stdout, "", args)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), 1, (args, r.stderr))
        self.assertTrue(lines[0].startswith("levelsinline: "), lines)
        self.assertIn(text, lines[0])

    def test_hostile_files(self):
        """Samples no recording holds, files that hold nothing, endless input."""
        wave_ = [0.5 * math.sin(i * 0.05) for i in range(48000 * 5)]
        cases = [
            ("huge.wav", [1e30 * v for v in wave_], "not finite or beyond +/-1000"),
            ("big.wav", [4000 * v for v in wave_], "not finite or beyond +/-1000"),
            ("nan.wav", wave_[:1000] + [float("nan")] + wave_[1000:], "not finite or beyond +/-1000"),
            ("inf.wav", [float("inf")] * 48000, "not finite or beyond +/-1000"),
            ("empty-data.wav", [], "holds no audio"),
        ]
        for name, samples, text in cases:
            path = os.path.join(self.dir, name)
            write_float_wav(path, samples)
            with self.subTest(name=name):
                self.expect_bad(path, "--loop", text=text)
        self.expect_bad("/dev/zero", text="cannot read")
        # Loud but sane: +12 dBFS peaks are measured, not refused.
        loud = os.path.join(self.dir, "loud.wav")
        write_float_wav(loud, [8 * v for v in wave_])
        r = run("analyze", loud, "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertAlmostEqual(json.loads(r.stdout)["peakDb"], 12.04, delta=0.01)

    def test_files(self):
        text = os.path.join(self.dir, "notes.wav")
        with open(text, "w") as f:
            f.write("not audio at all\n" * 50)
        empty = os.path.join(self.dir, "empty.wav")
        open(empty, "wb").close()
        six = os.path.join(self.dir, "six.wav")
        write_wav(six, 6, 48000, 1000)
        zero = os.path.join(self.dir, "zero.wav")
        write_wav(zero, 2, 0)
        for path in [os.path.join(self.dir, "missing.wav"), text, empty, six, zero, self.dir]:
            with self.subTest(path=path):
                self.expect_bad(path)

    def test_options(self):
        drums = os.path.join(self.dir, "drums.wav")
        cases = [
            ["--seconds", "0.5"], ["--seconds", "11"], ["--seconds", "nan"], ["--seconds", "4s"],
            ["--sustained", "-5"], ["--sustained", "-31"], ["--percussive", "-41"],
            ["--percussive", "-9"], ["--ceiling", "0.5"], ["--ceiling", "-13"],
            ["--mode", "loud"], ["--block", "0"], ["--block", "1.5"], ["--block", "65537"],
            ["--louder"], ["--seconds"],
        ]
        for extra in cases:
            with self.subTest(extra=extra):
                self.expect_bad(drums, *extra)
        self.expect_bad()
        self.expect_bad(drums, drums)
        # The ends of every range are accepted.
        r = run("analyze", drums, "--seconds", "10", "--sustained", "-6", "--percussive", "-40",
                "--ceiling", "-12", "--block", "65536", "--loop")
        self.assertEqual(r.returncode, 0, r.stderr)


class Decisions(Fixture):
    def analyze_json(self, *args):
        r = run("analyze", *args, "--json")
        out = json.loads(r.stdout)
        self.assertEqual(list(out), KEYS)
        return r.returncode, out

    def test_demo_files_show_both_decisions(self):
        for name, heard in [("drums.wav", 1), ("tone.wav", 2)]:
            path = os.path.join(self.dir, name)
            code, out = self.analyze_json(path)
            self.assertEqual(code, 0)
            self.assertTrue(out["completed"] and out["valid"])
            self.assertEqual(out["heard"], heard, name)
            self.assertEqual(out["stagedAs"], heard, name)
            self.assertEqual(out["blocksKept"], 400)
            text = run("analyze", path).stdout
            self.assertIn("heard:      " + ("Percussive" if heard == 1 else "Sustained"), text)

    def test_forced_mode_and_options(self):
        code, out = self.analyze_json(os.path.join(self.dir, "tone.wav"), "--mode", "percussive",
                                      "--percussive", "-30", "--seconds", "2", "--block", "64")
        self.assertEqual(code, 0)
        self.assertEqual((out["heard"], out["stagedAs"], out["targetDb"]), (2, 1, -30))
        self.assertEqual(out["blocksNeeded"], 200)

    def test_silence_never_completes(self):
        quiet = os.path.join(self.dir, "quiet.wav")
        write_wav(quiet, 1, 48000 + 7, 3)  # about -80 dBFS: below the sound gate
        for extra in [[], ["--loop"]]:
            code, out = self.analyze_json(quiet, *extra)
            self.assertEqual(code, 1)
            self.assertFalse(out["completed"])
            self.assertFalse(out["valid"])
            self.assertEqual(out["blocksKept"], 0)
        r = run("analyze", quiet, "--loop")
        self.assertEqual(r.returncode, 1)
        self.assertIn("not complete", r.stdout)

    def test_short_file_needs_loop(self):
        short = os.path.join(self.dir, "short.wav")
        write_wav(short, 2, 48000, 8000)
        code, out = self.analyze_json(short)
        self.assertEqual((code, out["completed"], out["blocksKept"]), (1, False, 100))
        code, out = self.analyze_json(short, "--loop")
        self.assertEqual((code, out["completed"], out["blocksKept"]), (0, True, 400))


class Files(Fixture):
    def test_damaged_header_is_reported_on_stderr(self):
        # The data chunk promises 10 s; the file holds 1 s.
        path = os.path.join(self.dir, "cut.wav")
        pcm = struct.pack("<%dh" % 48000, *([8000, -8000] * 24000))
        fmt = struct.pack("<HHIIHH", 1, 1, 48000, 96000, 2, 16)
        with open(path, "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) +
                    fmt + b"data" + struct.pack("<I", 10 * len(pcm)) + pcm)
        r = run("analyze", path)
        self.assertEqual(r.returncode, 1)
        self.assertIn("not complete: 1.00 of 4.00 s", r.stdout)
        self.assertEqual(r.stderr.splitlines(), [
            "levelsinline: analyze: warning: '%s' has a damaged header (data : 960000 (should be 96000)); "
            "reading the 48000 frames it holds" % path])
        # A sound file says nothing on stderr.
        r = run("analyze", os.path.join(self.dir, "drums.wav"))
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_file_io_does_not_depend_on_the_block_size(self):
        drums = os.path.join(self.dir, "drums.wav")
        one = syscalls("analyze", drums, "--block", "1")
        large = syscalls("analyze", drums, "--block", "65536")
        self.assertLessEqual(one, large + 16, "one frame per block must cost no system call of its own")
        self.assertEqual(run("analyze", drums, "--block", "1", "--json").stdout,
                         run("analyze", drums, "--block", "7", "--json").stdout)


class Reference(Fixture):
    """The tool against an independent Python implementation of the same rules."""

    def compare(self, path, *options):
        r = run("analyze", path, *options, "--json")
        tool = json.loads(r.stdout)
        ref = subprocess.run([sys.executable, os.path.join(HERE, "reference_analyze.py"),
                              path, *options],
                             capture_output=True, text=True, timeout=300)
        self.assertEqual(ref.returncode, 0, ref.stderr)
        ref = json.loads(ref.stdout)
        # The reference implements the capture's rules; loudness is libebur128's.
        self.assertEqual(list(tool), list(ref) + ["loudnessLufs"])
        for k in KEYS[:-1]:
            if isinstance(ref[k], float):
                self.assertAlmostEqual(tool[k], ref[k], delta=1e-9, msg=(path, options, k))
            else:
                self.assertEqual(tool[k], ref[k], (path, options, k))
        return tool

    def test_recordings(self):
        present = [p for p in RECORDINGS if os.path.exists(p)]
        self.assertGreaterEqual(len(present), 6, "install alsa-utils and sound-theme-freedesktop")
        heard = set()
        for i, path in enumerate(present):
            options = [["--loop"], ["--loop", "--seconds", "1", "--block", "100"],
                       ["--loop", "--mode", "sustained", "--ceiling", "-6"]][i % 3]
            with self.subTest(path=path):
                heard.add(self.compare(path, *options)["heard"])
        self.assertEqual(heard, {1, 2})

    def test_demo_and_edge_files(self):
        for name in ["drums.wav", "tone.wav"]:
            self.compare(os.path.join(self.dir, name))
        short = os.path.join(self.dir, "short.wav")
        write_wav(short, 1, 30000, 500)
        self.compare(short)
        self.compare(short, "--loop", "--seconds", "1.234")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
