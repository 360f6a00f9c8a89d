#!/usr/bin/env python3
"""Capture all from outside while Ardour 7 plays: the registry in a real host.

  run_ardour_remote_test.py --work DIR --bundle PATH.vst3 --tool LEVELSINLINE [--keep]

1. Installs the bundle into an isolated Ardour set-up with a registry segment
   of this run's own (ardourhost.py).
2. Creates a session (Dummy backend) with two stereo tracks carrying the
   plug-in, "Drums" and "Tone", Capture length 1 s on both, a reference
   track of each without it and a recording track fed by each of the four.
   The regions are `levelsinline demo` material repeated: the drums split
   into one mono file per channel, the mono tone on both channels.
3. Plays the session in real time (session_remote.lua). While it plays, the
   test waits for both instances to be listed under Ardour's track names,
   runs `levelsinline capture-all`, notes where the transport was when the
   press went out and when each capture was seen under way, waits for both
   rows to show the staged result of that Capture all, and compares each
   with `levelsinline analyze` of the material from wherever in that span
   the capture began. Then it tells Ardour to stop and save.
4. The saved session holds each result (heard kind and levels of its row) in
   the plug-in's component state.
5. Reloads the session and records through it in real time: each plug-in
   track differs from its reference by the gain staged from the saved result.

Ardour 7.3's Lua cannot read the session's dirty mark, so whether the
plug-in's setDirty after the commit marks the session is not checked here.

Prints "ARDOUR-REMOTE-PASS" and exits 0 on success; any failure prints
"ARDOUR-REMOTE-FAIL: reason", exit 1; exit 77 when Ardour is not installed.
"""
import argparse
import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardourhost  # noqa: E402
import sessionxml  # noqa: E402
import wavfile  # noqa: E402
from ardourhost import Failure, check  # noqa: E402

RATE = 48000
NPARAMS = 5
CAPTURE_LENGTH_INDEX = 4
CAPTURE_SECONDS = 1.0
# The demo files last 8 s; the session plays them this many times over, so
# the capture has sound to hear on a slow machine too (the transport stops
# as soon as the test has seen both results).
REPEATS = 4
TRACKS = "Drums:2:plugin,DrumsRef:2,Tone:2:plugin,ToneRef:2"
PLUGIN_TRACKS = ("Drums", "Tone")
# A 1 s capture measures the demo drums up to 2 dB apart and the slowly
# swelling tone up to 4 dB apart depending on where in the material it
# begins. So each row is compared with `analyze` of captures beginning every
# STEP within the span where its capture can have begun (widened by SLACK
# for the host block it began in): it must lie within their range, widened
# by MARGIN for the positions in between.
ANALYZE_STEP_S = 0.005
ANALYZE_SLACK_S = 0.03
ANALYZE_MARGIN_DB = 0.2
ANALYZE_MAX_RUNS = 100
# Gain staging of the plug-in's defaults.
TARGET_DB = {1: -25.0, 2: -18.0}  # by heard kind: percussive, sustained
CEILING_DB = -1.0
GAIN_RANGE_DB = (-36.0, 36.0)
RECORD_SECONDS = 3.0
RECORD_TOLERANCE_DB = 0.1


class Tool:
    def __init__(self, path, segment):
        self.path = path
        self.segment = segment

    def run(self, *args):
        return subprocess.run([self.path] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)

    def must(self, *args):
        r = self.run(*args)
        check(r.returncode == 0, "levelsinline %s: exit %d %s" % (" ".join(args), r.returncode, r.stderr.strip()))
        return r.stdout

    def rows(self):
        """{name: row} of the instances listed on the run's segment."""
        r = self.run("instances", "--json", "--segment", self.segment)
        check(r.returncode in (0, 1), "instances: exit %d %s" % (r.returncode, r.stderr.strip()))
        if r.returncode != 0:
            return {}
        out = {}
        for row in json.loads(r.stdout):
            check(row["name"] not in out, "two instances named %r: %s" % (row["name"], r.stdout))
            out[row["name"]] = row
        return out


def wait_for(what, get, test, seconds, alive, pause=0.1):
    until = time.monotonic() + seconds
    got = None
    while time.monotonic() < until:
        alive()
        got = get()
        if test(got):
            return got
        time.sleep(pause)
    raise Failure("%s: not within %d s: %s" % (what, seconds, json.dumps(got)))


def tail(path, n=15):
    try:
        with open(path, errors="replace") as f:
            return "\n".join(f.read().splitlines()[-n:])
    except OSError:
        return ""


def write_material(host, tool):
    """Writes the demo material and the session's repeated mono files.
    Returns ({track: [file per channel]}, frames, {track: demo channels})."""
    demo = host.path("demo")
    os.makedirs(demo)
    tool.must("demo", demo)
    rate, dch = wavfile.read(os.path.join(demo, "drums.wav"))
    check(rate == RATE and len(dch) == 2, "demo drums: %d Hz, %d channels" % (rate, len(dch)))
    rate, tch = wavfile.read(os.path.join(demo, "tone.wav"))
    check(rate == RATE and len(tch) == 1, "demo tone: %d Hz, %d channels" % (rate, len(tch)))
    files = {}
    for name, chans in (("drums_L", dch[0]), ("drums_R", dch[1]), ("tone", tch[0])):
        files[name] = host.path("lil_%s.wav" % name)
        wavfile.write_float(files[name], RATE, chans * REPEATS)
    frames = len(dch[0]) * REPEATS
    check(len(tch[0]) * REPEATS == frames, "demo files differ in length")
    regions = {"Drums": [files["drums_L"], files["drums_R"]], "Tone": [files["tone"], files["tone"]]}
    return regions, frames, {"Drums": dch, "Tone": tch}


class Session:
    """The Lua side playing the session, and the files it talks through."""

    def __init__(self, host, sdir, sname, seconds):
        self.flags = host.path("flags")
        os.makedirs(self.flags)
        self.out_path = host.path("session_remote.out")
        self.log = host.log
        self.t0 = time.monotonic()
        self.proc = host.lua_start("session_remote.lua", [sdir, sname, self.flags, seconds], self.out_path)

    def alive(self):
        if self.proc.poll() is not None:
            raise Failure("Ardour ended early (exit %d):\n%s" % (self.proc.returncode, tail(self.out_path)))

    def flag(self, name):
        return os.path.exists(os.path.join(self.flags, name))

    def position(self):
        """(transport sample, monotonic time in s from which it was at least
        there), or None before the first."""
        try:
            with open(os.path.join(self.flags, "position")) as f:
                sample, usec = f.read().split()
            return int(sample), int(usec) / 1e6
        except (OSError, ValueError):
            return None

    def position_after(self, t):
        """The first position noted at time T or later."""
        return wait_for("a transport position after the capture began", self.position,
                        lambda p: p is not None and p[1] >= t, 30, self.alive, 0.01)[0]

    def stop(self):
        with open(os.path.join(self.flags, "stop.tmp"), "w") as f:
            f.write("stop\n")
        os.rename(os.path.join(self.flags, "stop.tmp"), os.path.join(self.flags, "stop"))

    def finish(self, timeout):
        """Waits for the Lua side to end (killing it after TIMEOUT s) and
        returns its output, which it also adds to the run's log."""
        late = False
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            late = timeout > 0
        with open(self.out_path, errors="replace") as f:
            out = f.read()
        with open(self.log, "a") as f:
            f.write("$ session_remote.lua\n%s\n[exit %s, %.1f s]\n"
                    % (out, self.proc.returncode, time.monotonic() - self.t0))
        check(not late, "Ardour did not stop and save within %d s:\n%s" % (timeout, tail(self.out_path)))
        return out


def play_and_capture(host, tool, sdir, sname, seconds):
    """Plays the session while the test presses Capture all from outside.
    Returns (the rows as staged, {track: (first, last) sample where its
    capture can have begun}, the Lua output)."""
    sess = Session(host, sdir, sname, seconds)
    told = False
    try:
        wait_for("Ardour rolling", lambda: sess.flag("rolling"), bool, 180, sess.alive)
        print("rolling after %.1f s" % (time.monotonic() - sess.t0))
        rows = wait_for("both instances listed under their track names", tool.rows,
                        lambda r: all(n in r for n in PLUGIN_TRACKS), 30, sess.alive)
        check(len(rows) == 2, "more instances than the session's two on the run's segment: %s" % sorted(rows))
        for n in PLUGIN_TRACKS:
            check(not rows[n]["hasResult"] and not rows[n]["capture"], "%s before the press: %s" % (n, rows[n]))

        # No capture began before this position: it was read before the press.
        first = sess.position()[0]
        pressed = time.monotonic()
        tool.must("capture-all", "--segment", tool.segment)
        seen = {}
        while len(seen) < len(PLUGIN_TRACKS):
            sess.alive()
            r = tool.rows()
            check(time.monotonic() - pressed < 30, "the captures did not begin within 30 s: %s" % json.dumps(r))
            now = time.monotonic()
            for n in PLUGIN_TRACKS:
                if n not in seen and n in r and (r[n]["progress"] > 0 or r[n]["hasResult"]):
                    seen[n] = now
        # The capture had heard sound before the row showed progress: it
        # began before any position noted from then on.
        span = {n: (first, sess.position_after(seen[n])) for n in PLUGIN_TRACKS}

        rows = wait_for("both staged by the Capture all", tool.rows,
                        lambda r: all(r.get(n, {}).get("status") == "staged" and r[n]["inGroup"]
                                      for n in PLUGIN_TRACKS), 60, sess.alive)
        print("both staged %.1f s after the press" % (time.monotonic() - pressed))
        sess.stop()
        told = True
    finally:
        # Told to stop, it saves first; otherwise it is not waited for.
        out = sess.finish(120 if told else 0)
    check(sess.proc.returncode == 0 and "SESSION-REMOTE-OK" in out,
          "session_remote.lua: exit %d, no SESSION-REMOTE-OK\n%s" % (sess.proc.returncode, tail(sess.out_path)))
    return rows, span, out


def analyses(host, tool, chans, span, block):
    """`analyze` of captures of the looping material CHANS beginning every
    few milliseconds within SPAN (samples), each fed a few seconds."""
    n = len(chans[0])
    first = span[0] - int(ANALYZE_SLACK_S * RATE)
    last = span[1] + int(ANALYZE_SLACK_S * RATE)
    # A long span (a very slow machine) is sampled more coarsely; its range
    # is wide then anyway.
    step = max(int(ANALYZE_STEP_S * RATE), (last - first) // ANALYZE_MAX_RUNS)
    length = int(4 * CAPTURE_SECONDS * RATE)
    path = host.path("excerpt.wav")
    out = []
    for at in range(first, last + 1, step):
        at %= n
        wavfile.write_float_channels(path, RATE, [(c[at:] + c[:at])[:length] for c in chans])
        r = tool.run("analyze", path, "--json", "--seconds", "%g" % CAPTURE_SECONDS, "--block", str(block))
        check(r.returncode == 0, "analyze from %.3f s: exit %d %s" % (at / RATE, r.returncode, r.stderr.strip()))
        out.append(json.loads(r.stdout))
    return out


def check_rows(host, tool, rows, spans, material, block):
    for n in PLUGIN_TRACKS:
        row, span = rows[n], spans[n]
        check(span[1] >= span[0], "%s: positions out of order: %s" % (n, span))
        an = analyses(host, tool, material[n], span, block)
        kinds = set(a["heard"] for a in an)
        check(len(kinds) == 1, "%s: analyze hears %s depending on where it begins" % (n, kinds))

        def lo_hi(key):
            return min(a[key] for a in an), max(a[key] for a in an)

        print("%s: staged %s, %+.2f dB (rms %.2f, peak %.2f); the capture began within %.3f..%.3f s of the "
              "material, where analyze gives %s, %+.2f..%+.2f dB (rms %.2f..%.2f, peak %.2f..%.2f)"
              % ((n, row["heard"], row["gainDb"], row["rmsDb"], row["peakDb"], span[0] / RATE, span[1] / RATE,
                  an[0]["heard"]) + lo_hi("gainDb") + lo_hi("rmsDb") + lo_hi("peakDb")))
        check(row["heard"] == an[0]["heard"] and row["targetDb"] == an[0]["targetDb"],
              "%s: heard %s (target %s), analyze says %s (%s)" % (n, row["heard"], row["targetDb"],
                                                                  an[0]["heard"], an[0]["targetDb"]))
        check(row["groupApplied"] and not row["locked"] and row["trimDb"] == 0, "%s: row %s" % (n, row))
        for key in ("gainDb", "rmsDb", "peakDb"):
            lo, hi = lo_hi(key)
            check(lo - ANALYZE_MARGIN_DB <= row[key] <= hi + ANALYZE_MARGIN_DB,
                  "%s: %s %.2f dB, analyze gives %.2f..%.2f dB" % (n, key, row[key], lo, hi))


def state_result(track, states):
    """The plug-in's component state on TRACK: Capture length and current
    result."""
    st = states.get(track)
    check(st is not None and "Comp" in st, "%s: no component state saved (%s)" % (track, sorted(st or {})))
    b = st["Comp"]
    check(len(b) == 172 and b[:4] == b"SLVL" and b[48:52] == b"SLVL" and b[60:64] == b"1STS",
          "%s: component state is %d bytes starting %r" % (track, len(b), b[:4]))
    capture_length = struct.unpack_from("<d", b, 8 + 8 * CAPTURE_LENGTH_INDEX)[0]
    valid, heard, rms, peak = struct.unpack_from("<Iiff", b, 68 + 4)
    return {"captureLength": capture_length, "valid": valid, "heard": heard, "rmsDb": rms, "peakDb": peak}


def staged_gain(res):
    target = TARGET_DB[res["heard"]]
    gain = min(target - res["rmsDb"], CEILING_DB - res["peakDb"])
    return max(GAIN_RANGE_DB[0], min(GAIN_RANGE_DB[1], gain))


def check_saved(sess_path, rows):
    states = sessionxml.plugin_states(sess_path)
    results = {}
    for n in PLUGIN_TRACKS:
        res = state_result(n, states)
        row = rows[n]
        check(res["captureLength"] == CAPTURE_SECONDS, "%s: saved Capture length %g" % (n, res["captureLength"]))
        check(res["valid"] == 1 and res["heard"] == row["heard"]
              and abs(res["rmsDb"] - row["rmsDb"]) < 0.01 and abs(res["peakDb"] - row["peakDb"]) < 0.01,
              "%s: saved result %s, the row showed %s" % (n, res, row))
        check(abs(staged_gain(res) - row["gainDb"]) < 0.01,
              "%s: the saved result stages %+.3f dB, the row showed %+.3f dB" % (n, staged_gain(res), row["gainDb"]))
        results[n] = res
    print("saved session: both results in the plug-ins' state")
    return results


def check_recording(host, sdir, sname, audio_dir, results):
    before = set(glob.glob(os.path.join(audio_dir, "*.wav")))
    out = host.lua("session_record.lua", [sdir, sname, RECORD_SECONDS + 0.6, NPARAMS], "SESSION-RECORD-OK")
    files = ardourhost.recorded(audio_dir, before)
    for n in PLUGIN_TRACKS:
        m = re.search(r"^PARAMS %s .*\b%d=(\S+)" % (n, CAPTURE_LENGTH_INDEX), out, re.M)
        check(m and float(m.group(1)) == CAPTURE_SECONDS, "%s: Capture length after reload: %s"
              % (n, m.group(1) if m else "not reported"))
        want = staged_gain(results[n])
        for c in range(2):
            check((n, c) in files and (n + "Ref", c) in files,
                  "recording of %s channel %d missing (have %s)" % (n, c, sorted(files)))
            diff = (ardourhost.level_db(files[(n, c)], RATE, RECORD_SECONDS)
                    - ardourhost.level_db(files[(n + "Ref", c)], RATE, RECORD_SECONDS))
            print("after reload: %s channel %d: %+.3f dB against the reference (staged %+.3f)" % (n, c, diff, want))
            check(abs(diff - want) < RECORD_TOLERANCE_DB,
                  "after reload: %s channel %d gain %+.3f dB, want %+.3f dB" % (n, c, diff, want))


def run_test(host, bundle, tool_path):
    tool = Tool(tool_path, host.segment)
    plugin = host.install_bundle(bundle)
    regions, frames, material = write_material(host, tool)

    sdir, sname = host.path("session"), "lil"
    args = [sdir, sname, plugin, TRACKS] + ["%s:%d=%g" % (n, CAPTURE_LENGTH_INDEX, CAPTURE_SECONDS)
                                            for n in PLUGIN_TRACKS]
    out = host.lua("session_create.lua", args, "SESSION-CREATE-OK")
    check(out.count("PLUGIN ") == 2, "plug-in not on both tracks")
    sess = sessionxml.Session(sdir, sname)
    for n, files in regions.items():
        sess.add_region(n, files, frames)
        sess.add_region(n + "Ref", files, frames)
    sess.save()
    print("session created")

    rows, spans, out = play_and_capture(host, tool, sdir, sname, frames / RATE)
    for line in out.splitlines():
        if line.startswith(("ROLLING", "STOPPED-BY")):
            print("ardour: " + line)
    m = re.search(r"^BLOCK (\d+)$", out, re.M)
    check(m, "Ardour did not report its block size")
    for n in PLUGIN_TRACKS:
        check(re.search(r"^CAPTURE-LENGTH %s 1$" % n, out, re.M), "%s: Capture length not 1 s on load" % n)
    check_rows(host, tool, rows, spans, material, int(m.group(1)))
    results = check_saved(sess.path, rows)
    check_recording(host, sdir, sname, sess.audio_dir(), results)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    if not ardourhost.ardour_installed():
        print("ARDOUR-REMOTE-SKIP: Ardour 7 is not installed (scripts/install-deps.sh --tests)")
        return 77
    t0 = time.monotonic()
    host = ardourhost.Host(a.work, ardourhost.segment_name("ardour_remote"))
    try:
        run_test(host, a.bundle, os.path.abspath(a.tool))
    finally:
        host.remove_segment()
    if not a.keep:
        shutil.rmtree(host.work, ignore_errors=True)
    print("took %.0f s" % (time.monotonic() - t0))
    print("ARDOUR-REMOTE-PASS")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("ARDOUR-REMOTE-FAIL: %s" % e)
        sys.exit(1)
