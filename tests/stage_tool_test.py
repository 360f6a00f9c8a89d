#!/usr/bin/env python3
"""`levelsinline stage` as a user runs it: a folder of good and bad files,
the table's shapes, staged copies and pictures.

usage: stage_tool_test.py LEVELSINLINE [unittest arguments, e.g. a class name]
"""
import csv
import io
import json
import math
import os
import pty
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import soundfile as sf

TOOL = None


def run(*args, timeout=120, **kw):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=timeout, **kw)


def sine(seconds, amplitude, channels=1, rate=48000, hz=1000):
    t = np.arange(int(seconds * rate)) / rate
    x = amplitude * np.sin(2 * np.pi * hz * t)
    return np.stack([x] * channels, axis=1) if channels > 1 else x


class Batch(unittest.TestCase):
    """One folder with every kind of file a session folder may hold."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = os.path.join(cls.tmp.name, "stems")
        r = run("demo", cls.dir)
        assert r.returncode == 0, r.stderr
        d = cls.dir
        with open(os.path.join(d, "notes.wav"), "w") as f:
            f.write("not audio at all\n" * 50)
        open(os.path.join(d, "empty.wav"), "wb").close()
        os.symlink("/nonexistent/gone.wav", os.path.join(d, "gone.wav"))
        sf.write(os.path.join(d, "quiet.wav"), np.full(48000 * 3, 1e-5), 48000, subtype="FLOAT")
        sf.write(os.path.join(d, "zero.wav"), np.zeros((0, 2)), 48000)
        open(os.path.join(d, "readme.txt"), "w").close()      # not an audio name: not listed
        open(os.path.join(d, ".hidden.wav"), "w").close()     # hidden: not listed
        os.mkdir(os.path.join(d, "sub"))                       # not recursed into by default
        sf.write(os.path.join(d, "sub", "deep.wav"), sine(5, 0.1), 48000)
        cls.names = ["drums.wav", "empty.wav", "gone.wav", "notes.wav", "quiet.wav", "tone.wav", "zero.wav"]

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_table_has_a_line_for_every_file_and_the_status_says_some_failed(self):
        r = run("stage", self.dir)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, "", "no progress line when stderr is not a terminal")
        lines = r.stdout.splitlines()
        rows = lines[1:1 + len(self.names)]
        self.assertEqual([row.split()[0] for row in rows], [os.path.join(self.dir, n) for n in self.names])
        by = {os.path.basename(row.split()[0]): row for row in rows}
        self.assertIn("Percussive", by["drums.wav"])
        self.assertIn("Sustained", by["tone.wav"])
        self.assertIn("capture never completed: 0.00 of 4.00 s of sound heard; no gain", by["quiet.wav"])
        for bad, why in [("empty.wav", "cannot read"), ("gone.wav", "No such file"), ("notes.wav", "cannot read"),
                         ("zero.wav", "holds no audio")]:
            self.assertIn(why, by[bad], bad)
        self.assertIn("staged 2 of 7 files", r.stdout)
        # --recursive takes the subfolder's files too, where its name sorts.
        r = run("stage", self.dir, "--recursive", "--csv")
        files = [os.path.relpath(row["file"], self.dir) for row in csv.DictReader(io.StringIO(r.stdout))]
        self.assertEqual(files, self.names[:5] + ["sub/deep.wav"] + self.names[5:])

    def test_json_and_csv_carry_analyzes_figures(self):
        drums = os.path.join(self.dir, "drums.wav")
        notes = os.path.join(self.dir, "notes.wav")
        r = run("stage", drums, notes, self.dir + "/tone.wav", "--json", "--ceiling", "-3", "--seconds", "2")
        self.assertEqual(r.returncode, 1)
        out = json.loads(r.stdout)
        self.assertEqual([f["file"] for f in out["files"]], [drums, notes, self.dir + "/tone.wav"])
        self.assertEqual(list(out["files"][1]), ["file", "error"])
        self.assertEqual((out["summary"]["staged"], out["summary"]["notStaged"]), (2, 1))
        for row in (out["files"][0], out["files"][2]):
            a = json.loads(run("analyze", row["file"], "--json", "--ceiling", "-3", "--seconds", "2").stdout)
            for k, v in a.items():
                self.assertEqual(row[k], v, k)
        r = run("stage", drums, notes, "--csv")
        rows = list(csv.reader(io.StringIO(r.stdout)))
        self.assertEqual(rows[0][:4], ["file", "channels", "sampleRate", "heard"])
        self.assertTrue(all(len(row) == len(rows[0]) for row in rows))
        head = rows[0]
        drums_row = dict(zip(head, rows[1]))
        a = json.loads(run("analyze", drums, "--json").stdout)
        self.assertEqual(drums_row["heard"], "percussive")
        self.assertEqual(float(drums_row["gainDb"]), a["gainDb"])
        self.assertEqual(float(drums_row["loudnessLufs"]), a["loudnessLufs"])
        self.assertIn("cannot read", dict(zip(head, rows[2]))["error"])

    def test_progress_line_on_a_terminal(self):
        master, slave = pty.openpty()
        p = subprocess.Popen([TOOL, "stage", self.dir], stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        seen = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        p.wait(timeout=60)
        os.close(master)
        text = seen.decode()
        self.assertIn("of 7 files", text)
        self.assertIn("s of audio per second", text)
        self.assertTrue(text.endswith("\r\x1b[K"), "the line is cleared at the end: %r" % text[-40:])


class Loudness(unittest.TestCase):
    def test_ebu_reference_tone(self):
        # EBU Tech 3341, case 1: a stereo 1 kHz sine at -23 dBFS reads -23 LUFS.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "ref.wav")
            sf.write(path, sine(20, 10 ** (-23 / 20), channels=2), 48000, subtype="FLOAT")
            out = json.loads(run("stage", path, "--json", "--seconds", "10").stdout)["files"][0]
            self.assertAlmostEqual(out["loudnessLufs"], -23.0, delta=0.1)
            silent = os.path.join(d, "silent.wav")
            sf.write(silent, np.zeros(48000), 48000)
            out = json.loads(run("analyze", silent, "--json").stdout)
            self.assertIsNone(out["loudnessLufs"])


class Copies(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = os.path.join(self.tmp.name, "in")
        self.out = os.path.join(self.tmp.name, "out")
        os.mkdir(self.src)
        os.mkdir(self.out)
        # Quiet for the capture, then a part 18 dB louder: the staged gain
        # would lift that part's peak over the ceiling.
        x = np.concatenate([sine(5, 0.05), sine(1, 0.4)])
        sf.write(os.path.join(self.src, "late.wav"), x, 48000, subtype="PCM_24")
        sf.write(os.path.join(self.src, "pad.flac"), sine(5, 0.1, channels=2), 44100, subtype="PCM_16")

    def tearDown(self):
        self.tmp.cleanup()

    def listing(self, d):
        return sorted(os.listdir(d))

    def test_copies_keep_under_the_ceiling_in_their_own_format(self):
        r = run("stage", self.src, "--write", self.out, "--ceiling", "-2", "--json")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.listing(self.out), ["late.wav", "pad.flac"])
        rows = {os.path.basename(f["file"]): f for f in json.loads(r.stdout)["files"]}
        late = rows["late.wav"]
        self.assertTrue(late["copy"]["lowered"])
        self.assertLess(late["copy"]["gainDb"], late["gainDb"])
        for name, fmt, sub, rate in [("late.wav", "WAV", "FLOAT", 48000), ("pad.flac", "FLAC", "PCM_16", 44100)]:
            info = sf.info(os.path.join(self.out, name))
            self.assertEqual((info.format, info.subtype, info.samplerate), (fmt, sub, rate), name)
            data, _ = sf.read(os.path.join(self.out, name))
            source, _ = sf.read(os.path.join(self.src, name))
            self.assertLessEqual(np.max(np.abs(data)), 10 ** (-2 / 20), name)
            gain = 10 ** (rows[name]["copy"]["gainDb"] / 20)
            np.testing.assert_allclose(data, source * gain, atol=1e-4, err_msg=name)
        # --keep-format keeps 24-bit samples; still under the ceiling.
        r = run("stage", os.path.join(self.src, "late.wav"), "--write", self.out, "--keep-format", "--ceiling", "-2")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(sf.info(os.path.join(self.out, "late.wav")).subtype, "PCM_24")
        data, _ = sf.read(os.path.join(self.out, "late.wav"))
        self.assertLessEqual(np.max(np.abs(data)), 10 ** (-2 / 20))

    def test_never_over_an_input(self):
        def contents():
            out = {}
            for n in self.listing(self.src):
                with open(os.path.join(self.src, n), "rb") as f:
                    out[n] = f.read()
            return out
        before = contents()
        # Into the inputs' own folder, by another spelling of it and through a link.
        os.symlink(self.src, os.path.join(self.tmp.name, "link"))
        for target in [self.src, self.src + "/./", os.path.join(self.tmp.name, "link")]:
            r = run("stage", self.src, "--write", target)
            self.assertEqual(r.returncode, 1, target)
            self.assertEqual(r.stdout.count("is an input file; not written over"), 2, r.stdout)
        self.assertEqual(contents(), before)

    def test_missing_or_unwritable_folder_is_exit_1(self):
        for target in [os.path.join(self.tmp.name, "missing"), os.path.join(self.src, "late.wav")]:
            r = run("stage", self.src, "--write", target)
            self.assertEqual(r.returncode, 1, target)
            self.assertEqual(r.stdout, "")
            self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)

    def test_full_disk_leaves_no_file_under_either_name(self):
        # A file size limit fails the writes as a full disk does (EFBIG).
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
        existing = os.path.join(self.out, "late.wav")
        with open(existing, "wb") as f:
            f.write(b"an older copy")
        r = run("stage", self.src, "--write", self.out, preexec_fn=limit)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("failed", r.stdout)
        self.assertEqual(self.listing(self.out), ["late.wav"], "no temporary or half-written file left")
        with open(existing, "rb") as f:
            self.assertEqual(f.read(), b"an older copy", "the older copy stays whole")


class Pictures(unittest.TestCase):
    def test_plots_and_overview(self):
        with tempfile.TemporaryDirectory() as d:
            run("demo", d)
            plots = os.path.join(d, "plots")
            os.mkdir(plots)
            r = run("stage", os.path.join(d, "drums.wav"), os.path.join(d, "tone.wav"), "--plots", plots)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(sorted(os.listdir(plots)), ["drums.png", "overview.png", "tone.png"])
            for name in os.listdir(plots):
                with open(os.path.join(plots, name), "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">I", head[16:20])[0], 1200, name)


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
