"""What the Ardour tests share: an isolated Ardour set-up for one run.

Every run gets fresh configuration, cache and plug-in folders under its work
folder and a registry segment of its own (LEVELSINLINE_SEGMENT), so neither
the user's Ardour settings nor the instances a user has open are ever met.
The bundle is installed by copying it into the run's VST 3 folder, dating it
back (Ardour trusts its scan cache only when the module is strictly older
than it) and running Ardour's scanner.
"""
import glob
import math
import os
import platform
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import wavfile  # noqa: E402
from x11_helpers import Failure, check  # noqa: E402,F401  (one Failure for every test script)

HERE = os.path.dirname(os.path.abspath(__file__))
ARDOUR_LIB = "/usr/lib/ardour7"
SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
LUA = "ardour7-lua"
SHM_DIR = "/dev/shm"
# What the scanner must have indexed for the bundle.
CLASS_ID = "F2AEE70D00DE4F4E4F72766F4C6E7570"


def ardour_installed():
    return bool(shutil.which(LUA)) and os.access(SCANNER, os.X_OK)


class Host:
    """An isolated Ardour for one test run in WORK (emptied first). Runs of
    Ardour append their output to WORK/ardour.log."""

    def __init__(self, work, segment):
        self.work = os.path.abspath(work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.log = os.path.join(self.work, "ardour.log")
        self.segment = segment
        self.env = dict(os.environ)
        self.env.update(XDG_CONFIG_HOME=self.path("config"), XDG_CACHE_HOME=self.path("cache"),
                        XDG_DATA_HOME=self.path("data"), VST3_PATH=self.path("vst3"), LADSPA_PATH="",
                        LV2_PATH=self.path("lv2"), LEVELSINLINE_SEGMENT=segment)
        for d in ("config/ardour7", "cache", "data", "vst3", "lv2"):
            os.makedirs(self.path(d))

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def _record(self, cmd, out, rc, t0):
        with open(self.log, "a") as f:
            f.write("$ %s\n%s\n[exit %s, %.1f s]\n" % (" ".join(cmd), out, rc, time.time() - t0))

    def run(self, cmd, timeout, marker, env=None, what=None):
        """Runs CMD to its end; its output must hold MARKER and its exit
        status be 0. Returns the output."""
        what = what or os.path.basename(cmd[1] if cmd[0] == LUA else cmd[0])
        t0 = time.time()
        try:
            p = subprocess.run(cmd, env=env or self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=timeout, text=True, errors="replace")
        except subprocess.TimeoutExpired as e:
            out = e.stdout.decode("utf-8", "replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
            self._record(cmd, out, "timeout", t0)
            raise Failure("%s timed out after %d s" % (what, timeout))
        self._record(cmd, p.stdout, p.returncode, t0)
        if p.returncode != 0 or marker not in p.stdout:
            tail = "\n".join(p.stdout.splitlines()[-15:])
            raise Failure("%s: exit %d, no %s\n%s" % (what, p.returncode, marker, tail))
        return p.stdout

    def lua(self, script, args, marker, timeout=120):
        return self.run([LUA, os.path.join(HERE, script)] + [str(a) for a in args], timeout, marker)

    def lua_start(self, script, args, out_path):
        """Starts a Lua script that runs alongside the test; its output goes
        to OUT_PATH (a file, so a chatty Ardour never blocks on a full pipe)."""
        cmd = [LUA, os.path.join(HERE, script)] + [str(a) for a in args]
        out = open(out_path, "w")
        try:
            return subprocess.Popen(cmd, env=self.env, stdout=out, stderr=subprocess.STDOUT)
        finally:
            out.close()

    def scan(self, bundle):
        """Copies BUNDLE (any VST 3 bundle) into the run's VST 3 folder, dated
        back (Ardour trusts its scan cache only for an older module), and runs
        Ardour's scanner on it. Returns the scanner's output."""
        bundle = os.path.abspath(bundle.rstrip("/"))
        dest = self.path("vst3", os.path.basename(bundle))
        shutil.copytree(bundle, dest)
        old = time.time() - 60
        for root, dirs, names in os.walk(dest):
            for n in dirs + names:
                os.utime(os.path.join(root, n), (old, old))
        os.utime(dest, (old, old))
        return self.run([SCANNER, "-f", dest], 60, "Found Plugin", env=dict(self.env, LD_LIBRARY_PATH=ARDOUR_LIB),
                        what="scanner on " + os.path.basename(dest))

    def install_bundle(self, bundle):
        """Installs our bundle (scan) and checks the scanner's cache entry.
        Returns the plug-in's name."""
        bundle = os.path.abspath(bundle.rstrip("/"))
        stem = os.path.splitext(os.path.basename(bundle))[0]
        so = os.path.join(bundle, "Contents", platform.machine() + "-linux", stem + ".so")
        check(os.path.isfile(so), "no module at " + so)
        out = self.scan(bundle)
        check(stem in out, "scanner output does not name " + stem)
        caches = glob.glob(self.path("cache", "ardour7", "vst", "*.v3i"))
        check(len(caches) == 1, "scanner wrote %d cache files" % len(caches))
        info = ET.parse(caches[0]).getroot().find("VST3Info")
        want = {"uid": CLASS_ID, "name": stem, "vendor": "OrvoAudio",
                "category": "Fx|Tools", "version": "1.0.0", "n_inputs": "2", "n_outputs": "2"}
        got = {k: info.get(k) for k in want} if info is not None else {}
        check(got == want, "scanner cache entry %s, want %s" % (got, want))
        print("scanner: found %s (%s)" % (stem, os.path.basename(caches[0])))
        return stem

    def segment_exists(self):
        return os.path.exists(os.path.join(SHM_DIR, self.segment))

    def remove_segment(self):
        """Takes the run's registry segment away (instances never remove it)."""
        try:
            os.unlink(os.path.join(SHM_DIR, self.segment))
        except OSError:
            pass


def recorded(audio_dir, before):
    """{(rec track, channel index): path} of the files that appeared since BEFORE."""
    out = {}
    for path in sorted(set(glob.glob(os.path.join(audio_dir, "*.wav"))) - before):
        m = re.match(r"^Take\d+_Rec(\w+?)-\d+%([LR])\.wav$", os.path.basename(path))
        if m:
            out[(m.group(1), 0 if m.group(2) == "L" else 1)] = path
    return out


def level_db(path, rate, seconds):
    """The level of a recording of SECONDS at RATE, first channel: past the
    transport's declick and the capture latency at the start, before the stop."""
    got_rate, chans = wavfile.read(path)
    check(got_rate == rate, "%s: rate %d" % (path, got_rate))
    x = chans[0]
    check(len(x) >= int(rate * (seconds - 0.2)), "%s: only %d frames recorded" % (path, len(x)))
    check(all(math.isfinite(v) for v in x), "%s: non-finite samples" % path)
    r = wavfile.rms(x[int(0.4 * rate):int((seconds - 0.4) * rate)])
    check(r > 1e-4, "%s: silent" % path)
    return 20.0 * math.log10(r)


def segment_name(tag):
    """A registry segment of this run's own: a plain name, unique per process."""
    return "lil_%s_%d" % (tag, os.getpid())
