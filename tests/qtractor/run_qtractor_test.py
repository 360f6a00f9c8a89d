#!/usr/bin/env python3
"""LevelsInLine.clap in Qtractor 0.9.31, a real CLAP host, headless.

  run_qtractor_test.py --work DIR --clap PATH.clap --bundle PATH.vst3 --tool LEVELSINLINE

Xvfb, JACK's dummy driver and Qtractor with a config, a JACK server name and
a registry segment of this run's own (qtractorhost.py). One hand-written
session, two stereo tracks each holding the plug-in, a -20 dBFS tone on
each at a different time (track A from 0 s, track B from 4 s). Their saved
states (written by the VST 3 bundle: one state for both formats) set
Capture length 1 s, and Trim +6 dB on track B.

1. The session loads: both instances join the registry. A double click on
   track A's plug-in in Qtractor's track list opens the editor in
   Qtractor's plug-in window ("LevelsInLine - A — Qtractor"): our view at
   the panel's 720 x 440 shows the panel, pixel for pixel the offscreen
   render (levelsinline panel-png) of the same state. Closing the window
   removes our view; from then on Qtractor fires none of that instance's
   timers, so its idle step (and the Capture all of step 3) runs on the
   framework's own thread.
2. With the transport rolling, the recorded master is the tone at unity on
   track A's stretch and +6.00 dB on track B's.
3. `levelsinline capture-all` from outside stages both tracks and a
   `levelsinline play` VST 3 instance on the same segment, all from the one
   press.
4. The session saved (SIGUSR1) and opened again restores the staged gains.

Prints "QTRACTOR-PASS" and exits 0 on success; any failure prints
"QTRACTOR-FAIL: reason", exit 1; exit 77 when Qtractor, JACK, Xvfb, gcc,
xdotool or ImageMagick is not installed.
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import qtractorhost as qh  # noqa: E402
from qtractorhost import Failure, check  # noqa: E402
sys.path.insert(0, os.path.dirname(HERE))
from x11_helpers import differing_pixels, fresh_state, request_close, windows  # noqa: E402

RATE = qh.RATE
TONE_DB = -20.0              # sine peak, dBFS
A_START, B_START, CLIP_S = 0.0, 4.0, 3.0
TRIM_B_DB = 6.0
CAPTURE_S = 1.0
TRIM_OFFSET, CAPTURE_LENGTH_OFFSET = 8, 8 + 8 * 4  # the state's first and fifth parameter
# The default targets stage a sustained tone at -23 dB RMS to -18 dB.
STAGED_GAIN_DB = 5.0
# Track A's plug-in list in Qtractor's track list (the main window keeps its
# place and size under Xvfb without a window manager: 0,0 at 1024 x 768).
TRACK_A_PLUGIN_AT = (180, 179)


class Tool:
    def __init__(self, path, segment):
        self.path = path
        self.segment = segment

    def run(self, *args, timeout=60):
        return subprocess.run([self.path] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=timeout)

    def rows(self):
        r = self.run("instances", "--json", "--segment", self.segment)
        if r.returncode != 0:
            return []
        return json.loads(r.stdout)


def rms_db(chan, t0, t1):
    part = chan[int(t0 * RATE):int(t1 * RATE)]
    check(part, "the recording is shorter than %.1f s" % t1)
    return 10 * math.log10(sum(v * v for v in part) / len(part) + 1e-30)


def states(rig, bundle, tool, tone):
    """The default state as the VST 3 bundle saves it, with Capture length
    1 s: (state for track A, state for track B with Trim +6 dB)."""
    path = rig.path("default.state")
    r = tool.run("play", bundle, tone, "--for", "0.1", "--speed", "max", "--save-state", path,
                 "--segment", tool.segment)
    check(r.returncode == 0 and os.path.exists(path), "play --save-state: %s" % r.stderr.strip())
    with open(path, "rb") as f:
        raw = bytearray(f.read())
    struct.pack_into("<d", raw, CAPTURE_LENGTH_OFFSET, CAPTURE_S)
    a = bytes(raw)
    struct.pack_into("<d", raw, TRIM_OFFSET, TRIM_B_DB)
    return a, bytes(raw)


def live_rows(rig, tool, n, test=lambda rows: True, seconds=30):
    last = []

    def got():
        rig.qtractor_alive()
        last[:] = tool.rows()
        return last if len(last) == n and test(last) else None
    try:
        return rig.wait_for("%d rows on the segment" % n, got, seconds, 0.2)
    except Failure as e:
        raise Failure("%s; the rows: %s" % (e, json.dumps(last)))


def open_editor(rig, tool, work, rows):
    """Opens track A's editor from Qtractor's track list and compares our
    view with the panel of the same state drawn offscreen."""
    env = rig.env

    def run(*cmd):
        return subprocess.run(list(cmd), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout

    main = rig.wait_for("Qtractor's main window",
                        lambda: run("xdotool", "search", "--onlyvisible", "--class", "qtractor").split(), 20)[0]
    run("xdotool", "windowfocus", "--sync", main)
    x, y = TRACK_A_PLUGIN_AT
    run("xdotool", "mousemove", "--window", main, str(x), str(y), "click", "--repeat", "2", "--delay", "80", "1")
    title = "LevelsInLine - A — Qtractor"
    frame = rig.wait_for("Qtractor's plug-in window", lambda: [w for w in windows(env) if w[1] == title], 20)[0]
    view = rig.wait_for("our view in it", lambda: [w for w in windows(env, frame[0]) if w[2] == "LevelsInLine"], 20)[0]
    check((view[3], view[4]) == (720, 440), "our view is %dx%d, not the panel's 720x440" % (view[3], view[4]))
    this = [r for r in rows if r["trimDb"] == 0.0][0]["name"]
    want_state = fresh_state(this)
    want_state["knobNorm"][4] = 0.0  # Capture length 1 s, from the state
    want_state["knobText"][4] = "1.0 s"
    want_state["rows"] = [{"name": r["name"], "isThis": r["name"] == this} for r in sorted(rows, key=lambda r: r["slot"])]
    state_path = os.path.join(work, "panel_A.json")
    with open(state_path, "w") as f:
        json.dump(want_state, f)
    want = os.path.join(work, "want_A.png")
    r = tool.run("panel-png", state_path, want)
    check(r.returncode == 0, "panel-png: %s" % r.stderr.strip())
    shot = os.path.join(work, "shot_A.png")
    diff = None
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        rig.qtractor_alive()
        subprocess.run(["import", "-window", view[0], shot], env=env, check=True)
        diff = differing_pixels(env, shot, want)
        if diff == 0:
            break
        time.sleep(0.5)
    check(diff == 0, "the editor in Qtractor differs from its panel in %s pixels (%s, %s)" % (diff, shot, want))
    request_close(env["DISPLAY"], frame[0])
    rig.wait_for("our view gone", lambda: not [w for w in windows(env) if w[2] == "LevelsInLine"], 20)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--clap", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--tool", required=True)
    args = ap.parse_args()
    for k in ("work", "clap", "bundle", "tool"):
        setattr(args, k, os.path.abspath(getattr(args, k)))
    missing = qh.missing_programs() + [p for p in ("xdotool", "xwininfo", "import", "compare")
                                       if shutil.which(p) is None]
    if missing:
        print("SKIP: not installed: %s (scripts/install-deps.sh --tests installs them)" % ", ".join(missing))
        return 77

    shutil.rmtree(args.work, ignore_errors=True)
    segment = "lil_test_%d_qtractor_0" % os.getpid()
    rig = qh.Rig(args.work, segment)
    tool = Tool(args.tool, segment)
    player = None
    try:
        rig.start_x()
        rig.start_jack()
        tone = rig.path("tone.wav")
        sine = qh.wavfile.sine(RATE, CLIP_S, 1000.0, TONE_DB)
        qh.wavfile.write_float_channels(tone, RATE, [sine, sine])
        state_a, state_b = states(rig, args.bundle, tool, tone)
        frames = int(CLIP_S * RATE)
        session = rig.path("lil.qtr")
        with open(session, "w") as f:
            f.write(qh.session_xml("lil", args.work, [
                ("A", [(tone, int(A_START * RATE), frames)], [(args.clap, state_a)]),
                ("B", [(tone, int(B_START * RATE), frames)], [(args.clap, state_b)]),
            ]))

        # 1. Both instances load and join the registry.
        rig.start_qtractor(session)
        # Qtractor loads a state after activating the instance, which has
        # joined the registry by then: the row shows Trim once it is loaded.
        rows = live_rows(rig, tool, 2, lambda rows: sorted(r["trimDb"] for r in rows) == [0.0, TRIM_B_DB])
        check(all(not r["hasResult"] for r in rows), "a result before any capture: %s" % rows)
        print("loaded: %s" % ", ".join("%s (Trim %+.1f dB)" % (r["name"], r["trimDb"]) for r in rows))
        open_editor(rig, tool, args.work, rows)
        print("the editor showed the panel in Qtractor's plug-in window, and closed")

        # 2. The transport rolls; the master recorded.
        rec = rig.path("master.wav")
        rig.transport("locate 0")
        recorder = subprocess.Popen(["jack_rec", "-f", rec, "-d", "8", "-b", "24",
                                     "Qtractor:Master/out_1", "Qtractor:Master/out_2"], env=rig.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        rig.transport("play")
        recorder.wait(timeout=40)
        rig.transport("stop")
        _, chans = qh.wavfile.read(rec)
        # jack_rec began up to 0.5 s before the transport: a second inside
        # each clip's stretch either way.
        a = [rms_db(c, A_START + 1.0, A_START + 2.0) for c in chans]
        b = [rms_db(c, B_START + 1.0, B_START + 2.0) for c in chans]
        print("master: track A %.2f / %.2f dB, track B %.2f / %.2f dB" % (a[0], a[1], b[0], b[1]))
        for c in range(2):
            check(abs(a[c] - (TONE_DB - 3.0103)) < 0.05, "track A is not at unity: %.3f dB" % a[c])
            check(abs(b[c] - a[c] - TRIM_B_DB) < 0.005, "Trim +6 dB came out %+.3f dB" % (b[c] - a[c]))

        # 3. Capture all from outside, with a VST 3 instance on the segment.
        player = subprocess.Popen([args.tool, "play", args.bundle, tone, "--loop", "--name", "Player",
                                   "--state", rig.path("default.state"), "--segment", segment],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        live_rows(rig, tool, 3, lambda rows: any(r["name"] == "Player" for r in rows))
        rig.transport("locate 0")
        time.sleep(0.5)
        rig.transport("play")
        r = tool.run("capture-all", "--segment", segment)
        check(r.returncode == 0, "capture-all: %s" % r.stderr.strip())
        rows = live_rows(rig, tool, 3, lambda rows: all(r["hasResult"] for r in rows), 40)
        rig.transport("stop")
        gains = {r["name"]: r["gainDb"] for r in rows}
        print("staged: %s" % ", ".join("%s %+.2f dB" % kv for kv in sorted(gains.items())))
        for name, g in gains.items():
            check(abs(g - STAGED_GAIN_DB) < 0.5, "%s staged %+.2f dB" % (name, g))
        check(all(r["inGroup"] for r in rows), "not all staged in the press's batch: %s" % rows)
        staged = sorted(g for n, g in gains.items() if n != "Player")
        player.terminate()
        player.wait(timeout=15)
        player = None

        # 4. Saved, closed and opened again: the staged gains come back.
        before = os.path.getmtime(session)
        rig.save()
        rig.wait_for("the session saved", lambda: os.path.getmtime(session) != before, 20)
        time.sleep(0.5)
        rig.stop("qtractor")
        check(not tool.rows(), "instances left after Qtractor quit")
        rig.start_qtractor(session)
        rows = live_rows(rig, tool, 2, lambda rows: all(r["hasResult"] for r in rows))
        again = sorted(r["gainDb"] for r in rows)
        print("reloaded: %s" % ", ".join("%+.2f dB" % g for g in again))
        check(all(abs(x - y) < 0.01 for x, y in zip(staged, again)), "staged %s, reloaded %s" % (staged, again))
        rig.stop("qtractor")
        print("QTRACTOR-PASS")
        return 0
    except Failure as e:
        print("QTRACTOR-FAIL: %s" % e)
        print(rig.tail("qtractor"))
        return 1
    finally:
        if player:
            player.kill()
            player.wait()
        rig.stop_all()
        try:
            os.unlink("/dev/shm/" + segment)
        except OSError:
            pass


if __name__ == "__main__":
    sys.exit(main())
