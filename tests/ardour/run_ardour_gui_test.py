#!/usr/bin/env python3
"""Ardour 7's own GUI opens our editor inside its plug-in window, under Xvfb,
and the editor works there with a real pointer and keyboard.

  run_ardour_gui_test.py --work DIR --bundle PATH.vst3 --tool LEVELSINLINE [--keep]

1. Scans the bundle and builds a session headlessly: two stereo tracks
   "Bass" and "Drums" with the plug-in (Capture length 1 s) and the demo
   tone on their playlists; the session file marks both plug-in windows
   visible, side by side, so the GUI opens them when the session loads
   (nothing in Lua or on the command line opens a plug-in window in 7.3).
2. Starts Xvfb and Ardour's GUI with isolated configuration (no first-run
   wizard, the Dummy backend, plug-in windows destroyed on close) and its own
   registry segment (LEVELSINLINE_SEGMENT).
3. Both plug-in windows appear with our view embedded in them (not Ardour's
   generic controls): a grandchild window of class "LevelsInLine" at the
   panel's 720 x 440, and a screenshot of each equals the offscreen render
   (levelsinline panel-png) of what a fresh instance on its track shows.
4. Ardour stays live with both editors open: with the transport rolling and
   both tracks capturing, Ardour's clock changes between two screenshots 2 s
   apart, and its Session menu opened with the keyboard (F10) is on screen
   within a second.
5. A drag on the resize grip grows Ardour's plug-in window and our view
   fills it (no grey area left) with the panel drawn at the new size.
6. Input (xdotool, at the panel's own hit positions): a drag on the Trim
   knob reaches Ardour as an edit that marks the session modified; a double
   click on the track's name and typing rename it (Ardour keeps the keyboard
   focus on its own windows and passes no keys to the view: the editor's
   window takes the focus); with the transport rolling, a click on Capture
   ends staged.
7. A close request to the plug-in windows removes the views (ours go);
   ctrl+q quits Ardour, saving the modified session, with exit status 0. The
   saved plug-in state holds the dragged Trim, the result and the name.

Prints ARDOUR-GUI-PASS on success, ARDOUR-GUI-FAIL: reason (exit 1) on
failure, exit 77 when Ardour, Xvfb, xdotool or ImageMagick is missing. Slow
machines are expected: every wait is generous.
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from x11_helpers import (Failure, Grabber, check, differing_pixels, fresh_state, missing,  # noqa: E402
                         panel_hits, request_close, start_xvfb, wait_until, windows)
sys.path.insert(0, HERE)
import ardourhost  # noqa: E402
import sessionxml  # noqa: E402
import wavfile  # noqa: E402

TRACK = "Bass"
OTHER = "Drums"
NEW_NAME = "Bass DI"
CAPTURE_LENGTH_INDEX = 4
REPEATS = 4  # the 8 s demo tone, played this many times over
TITLE = "%s: LevelsInLine (by OrvoAudio) [VST3]"
PLACES = {TRACK: (40, 300), OTHER: (800, 300)}  # the plug-in windows' positions
GRIP_DRAG = (200, 120)  # pixels right and down

CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               input-channels="0" output-channels="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="" lru="%d">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""
UI_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="plugin-gui-behavior" value="PluginGUIDestroyVST"/>
  </UI>
</Ardour>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    prog = missing("ardour", "Xvfb", "xwininfo", "xdotool", "import", "compare")
    if prog or not ardourhost.ardour_installed():
        print("ARDOUR-GUI-SKIP: %s is not installed (scripts/install-deps.sh --tests)"
              % (prog or "Ardour 7 headless"))
        return 77

    host = ardourhost.Host(a.work, ardourhost.segment_name("ardourgui"))
    work, env, segment = host.work, host.env, host.segment

    # 1. Scan and build the session.
    plugin = host.install_bundle(a.bundle)
    sdir, sname = os.path.join(work, "session"), "lil"
    out = host.lua("session_gui.lua", [sdir, sname, plugin, "%s,%s" % (TRACK, OTHER),
                                       "%d=1" % CAPTURE_LENGTH_INDEX], "SESSION-GUI-OK")
    ids = {line.split()[1]: line.split()[2:] for line in out.splitlines() if line.startswith("IDS ")}
    check(set(ids) == {TRACK, OTHER} and all(len(v) == 2 for v in ids.values()),
          "no route and processor ids in %r" % out[-400:])
    path = os.path.join(sdir, sname + ".ardour")
    demo = os.path.join(work, "demo")
    host.run([a.tool, "demo", demo], 60, "")
    rate, tone = wavfile.read(os.path.join(demo, "tone.wav"))
    material = os.path.join(work, "lil_tone.wav")
    wavfile.write_float(material, rate, tone[0] * REPEATS)
    sess = sessionxml.Session(sdir, sname)
    for track in (TRACK, OTHER):
        sess.add_region(track, [material, material], len(tone[0]) * REPEATS)
    sess.save()
    sessionxml.show_plugin_windows(path, [tuple(ids[track]) + place for track, place in PLACES.items()])
    print("session ready")

    # 2. The GUI, with no dialogs.
    cfg = os.path.join(work, "config", "ardour7")
    open(os.path.join(cfg, ".a7"), "w").close()
    with open(os.path.join(cfg, "config"), "w") as f:
        f.write(CONFIG % int(time.time()))
    with open(os.path.join(cfg, "ui_config"), "w") as f:
        f.write(UI_CONFIG)

    def rows():
        r = subprocess.run([a.tool, "instances", "--json", "--segment", segment], capture_output=True, text=True,
                           timeout=30)
        return json.loads(r.stdout) if r.returncode == 0 else []

    def row(name):
        return next((r for r in rows() if r["name"] == name), None)

    xvfb, display = start_xvfb("1600x1000x24")
    genv = dict(env, DISPLAY=display)
    gui = None
    try:
        t0 = time.time()
        with open(os.path.join(work, "gui.log"), "w") as glog:
            gui = subprocess.Popen(["ardour", "-n", "-a", path], env=genv, stdout=glog, stderr=subprocess.STDOUT)

        def xdo(*args):
            subprocess.run(["xdotool"] + [str(x) for x in args], env=genv, check=True, timeout=30)

        def shot(window, name, crop=None):
            f = os.path.join(work, name)
            subprocess.run(["import", "-window", window] + (["-crop", crop] if crop else []) + [f], env=genv,
                           check=True)
            return f

        # 3. Our views inside both plug-in windows, each showing its panel.
        def plugin_window(track):
            # xdotool takes a regular expression: the title's brackets and
            # parentheses are matched by windows() below.
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s: LevelsInLine" % track],
                               env=genv, capture_output=True, text=True)
            check(gui.poll() is None, "Ardour exited (%s) before showing the plug-in windows" % gui.returncode)
            return r.stdout.split()[0] if r.stdout.split() else None

        wins, views = {}, {}
        for track in (TRACK, OTHER):
            wins[track] = hex(int(wait_until("the plug-in window of %s" % track, lambda: plugin_window(track), 240)))
            titled = [x for x in windows(genv) if x[0] == wins[track]]
            check(titled and titled[0][1] == TITLE % track, "plug-in window %s is %r" % (wins[track], titled))
            ours = wait_until("our view in the plug-in window of %s" % track,
                              lambda: [w for w in windows(genv, wins[track]) if w[2] == "LevelsInLine"], 60)
            views[track], _, _, w, h = ours[0]
            check((w, h) == (720, 440), "our view on %s is %dx%d, not the panel's 720x440" % (track, w, h))
        print("both plug-in windows with our views (720x440), %.1f s after start" % (time.time() - t0))
        listed = wait_until("both instances listed", lambda: [r["name"] for r in rows()] if len(rows()) == 2 else None,
                            60)
        hits = None
        for track in (TRACK, OTHER):
            want_state = fresh_state(track)
            want_state["knobNorm"][CAPTURE_LENGTH_INDEX] = 0.0
            want_state["knobText"][CAPTURE_LENGTH_INDEX] = "1.0 s"
            want_state["rows"] = [{"name": n, "isThis": n == track} for n in listed]
            state_path = os.path.join(work, "fresh_%s.json" % track)
            with open(state_path, "w") as f:
                json.dump(want_state, f)
            want = os.path.join(work, "want_%s.png" % track)
            host.run([a.tool, "panel-png", state_path, want], 60, "")
            if track == TRACK:
                hits = panel_hits(a.tool, state_path, os.path.join(work, "hits.png"))
            diff = None
            deadline = time.time() + 60
            while time.time() < deadline:
                diff = differing_pixels(genv, shot(views[track], "shot_%s.png" % track), want)
                if diff == 0:
                    break
                time.sleep(0.5)
            check(diff == 0, "the view on %s differs from its panel in %s pixels (%s)" % (track, diff, want))
        print("each view shows the panel of its track")

        scale = [1.0]  # the panel's scale in our view on track Bass

        def at(key, dy=0):
            x, y, w, h = hits[key]
            return int((x + w / 2) * scale[0]), int((y + h / 2) * scale[0]) + dy

        title = "%s - Ardour" % sname
        main_win = wait_until("Ardour's main window",
                              lambda: next((x[0] for x in windows(genv) if x[1] in (title, "*" + title)), None),
                              30)
        check(any(x[1] == title for x in windows(genv)), "the session is modified before any input")

        # Input (a): a knob drag reaches Ardour as an edit.
        xdo("mousemove", "--window", views[TRACK], *at(("Knob", 0)))
        xdo("mousedown", 1)
        xdo("mousemove", "--window", views[TRACK], *at(("Knob", 0), -40))  # 0 dB -> +12 dB
        xdo("mouseup", 1)
        wait_until("the session marked modified by the knob drag",
                   lambda: any(x[1] == "*" + title for x in windows(genv)), 60)
        print("a knob drag marks the session modified")

        # 4. Ardour stays live while both editors draw: its clock runs, its
        # menu opens.
        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # roll
        host.run([a.tool, "capture-all", "--segment", segment], 30, "")
        clock = "400x40+480+25"  # Ardour's two clocks in its toolbar
        first = shot(main_win, "clock1.png", clock)
        time.sleep(2)
        second = shot(main_win, "clock2.png", clock)
        check(differing_pixels(genv, first, second) > 0, "Ardour's clock did not move in 2 s (%s, %s)" % (first, second))
        print("Ardour's clock runs with both editors open and capturing")
        wait_until("both tracks staged", lambda: [r["status"] for r in rows()] == ["staged", "staged"], 60)
        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # stop
        xdo("windowfocus", "--sync", main_win)
        before = {x[0] for x in windows(genv)}
        t_key = time.time()
        xdo("key", "--window", main_win, "F10")
        grabber = Grabber(display)
        try:
            def menu_drawn():
                new = [x for x in windows(genv) if x[0] not in before and x[3] > 100 and x[4] > 100]
                # Drawn: its middle holds more than one colour.
                px = grabber.grab(new[0][0], 0, new[0][4] // 4, new[0][3], 4) if new else None
                return new[0][0] if px and len({px[i:i + 3] for i in range(0, len(px), 4)}) > 1 else None

            menu = wait_until("Ardour's Session menu on screen", menu_drawn, 10, 0.02)
            took = time.time() - t_key
            check(took < 1.0, "Ardour's menu took %.2f s to show (more than 1 s)" % took)
            xdo("key", "Escape")
            wait_until("the menu closed", lambda: "IsViewable" not in subprocess.run(
                ["xwininfo", "-id", menu], env=genv, capture_output=True, text=True).stdout, 10)
            print("Ardour's menu opened from the keyboard in %.2f s" % took)

            # 5. The grip grows Ardour's window, and our view fills it.
            gx, gy = at(("Resize", -1))
            xdo("mousemove", "--window", views[TRACK], gx, gy)
            xdo("mousedown", 1)
            for i in range(1, 11):
                xdo("mousemove", "--window", views[TRACK], gx + GRIP_DRAG[0] * i // 10, gy + GRIP_DRAG[1] * i // 10)
                time.sleep(0.05)
            xdo("mouseup", 1)

            def filled():
                tree = windows(genv, wins[TRACK])
                ours = [w for w in tree if w[2] == "LevelsInLine"]
                whole = next((x for x in windows(genv) if x[0] == wins[TRACK]), None)
                if not ours or not whole or ours[0][3] < 720 + GRIP_DRAG[0] // 2 or ours[0][3] != whole[3]:
                    return None
                # Below Ardour's own bar the window is all ours: none of
                # its grey shows.
                w, h = whole[3], whole[4]
                px = grabber.grab(wins[TRACK], 0, h - ours[0][4], w, ours[0][4])
                grey = sum(1 for i in range(0, len(px or b""), 4) if px[i:i + 3] == b"\x3d\x3d\x3d")
                return (w, h, ours[0][3], ours[0][4]) if px and grey == 0 else None

            win_w, win_h, gw, gh = wait_until("our view filling the grown window", filled, 10)
        finally:
            grabber.close()
        check(abs(gw * 440 - gh * 720) <= 720, "the grown view is %dx%d, not in the panel's aspect" % (gw, gh))
        scale[0] = min(gw / 720.0, gh / 440.0)
        print("a grip drag grows Ardour's window to %dx%d and our view fills it (%dx%d)" % (win_w, win_h, gw, gh))

        # Input (b): the name is renamed by typing into the editor's window,
        # which takes the keyboard focus: Ardour passes no keys to a view,
        # and keys on its own windows are shortcuts.
        grabber = Grabber(display)
        try:
            before = grabber.focus()
            xdo("mousemove", "--window", views[TRACK], *at(("RowName", listed.index(TRACK))))
            xdo("click", "--repeat", 2, "--delay", 60, 1)
            wait_until("the editor's window taking the keyboard focus",
                       lambda: int(grabber.focus(), 16) == int(views[TRACK], 16), 30)
            xdo("type", "--delay", 40, NEW_NAME)
            xdo("key", "Return")
            wait_until("the track renamed in the editor", lambda: row(NEW_NAME) is not None, 60)
            # Ardour's shortcuts work again: the focus goes back where it was.
            wait_until("the keyboard focus back on %s after the rename" % before,
                       lambda: grabber.focus() == before, 30)
        finally:
            grabber.close()
        print("renamed by typing into the editor's window, which took the keyboard focus and gave it back")

        # Input (c): Capture clicked while the track plays.
        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # roll
        xdo("mousemove", "--window", views[TRACK], *at(("Capture", -1)))
        xdo("click", 1)
        seen = []
        wait_until("the capture started by the click (is the transport rolling?)",
                   lambda: seen.append(1) if (row(NEW_NAME) or {}).get("capture") == 1 else bool(seen), 60)
        wait_until("the capture staged",
                   lambda: (lambda r: r and r["hasResult"] and r["capture"] == 0 and r["status"] == "staged")(
                       row(NEW_NAME)), 60)
        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # stop
        print("a click on Capture while the track plays ends staged")

        # 7. Close the plug-in windows, then quit, saving.
        for track in (TRACK, OTHER):
            request_close(display, wins[track])
        wait_until("our views to go",
                   lambda: not any(x[2] == "LevelsInLine" for x in windows(genv)), 60)
        check(gui.poll() is None, "Ardour exited (%s) when the plug-in windows closed" % gui.returncode)
        print("plug-in windows closed")
        subprocess.run(["xdotool", "windowfocus", main_win], env=genv)
        subprocess.run(["xdotool", "key", "--window", main_win, "ctrl+q"], env=genv)
        deadline = time.time() + 120
        answered = False
        while gui.poll() is None and time.time() < deadline:
            time.sleep(0.5)
            if not answered:
                # The modified session asks whether to save: Return saves and quits.
                dialogs = [x for x in windows(genv) if "Unsaved" in x[1] or "Save" in x[1]]
                if dialogs:
                    subprocess.run(["xdotool", "key", "--window", dialogs[0][0], "Return"], env=genv)
                    answered = True
        check(gui.poll() is not None, "Ardour did not quit within 120 s of ctrl+q")
        check(gui.returncode == 0, "Ardour exited with status %d (a crash is 134 or 139)" % gui.returncode)
        print("Ardour quit cleanly")
        check(answered, "Ardour did not ask to save the modified session")
        st = sessionxml.plugin_states(path).get(TRACK, {})
        comp = st.get("Comp", b"")
        check(len(comp) >= 168 and comp[:4] == b"SLVL", "saved component state %r" % comp[:8])
        trim = struct.unpack_from("<d", comp, 8)[0]
        valid = struct.unpack_from("<I", comp, 68 + 4)[0]
        name = comp[68 + 56:68 + 96].split(b"\0")[0].decode()
        host_trim = st.get("ports", {}).get(0)
        check(abs(trim - 12.0) < 1e-6 and valid == 1 and name == NEW_NAME and host_trim is not None and
              abs(host_trim - 12.0) < 1e-3,
              "saved Trim %g dB (Ardour's %r), result %d, name %r" % (trim, host_trim, valid, name))
        print("saved: Trim %+.1f dB in the plug-in's state and Ardour's own, the result, the name %r" % (trim, name))
    finally:
        if gui is not None and gui.poll() is None:
            gui.kill()
            gui.wait()
        xvfb.terminate()
        xvfb.wait()
        host.remove_segment()
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    print("ARDOUR-GUI-PASS")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("ARDOUR-GUI-FAIL: %s" % e)
        sys.exit(1)
