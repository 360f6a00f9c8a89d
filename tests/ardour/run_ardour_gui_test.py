#!/usr/bin/env python3
"""Ardour 7's own GUI opens our editor inside its plug-in window, under Xvfb,
and the editor works there with a real pointer and keyboard.

  run_ardour_gui_test.py --work DIR --bundle PATH.vst3 --tool LEVELSINLINE [--keep]

1. Scans the bundle and builds a session headlessly: one stereo track "Bass"
   with the plug-in (Capture length 1 s) and the demo tone on its playlist;
   the session file marks the plug-in's window visible, so the GUI opens it
   when the session loads (nothing in Lua or on the command line opens a
   plug-in window in 7.3).
2. Starts Xvfb and Ardour's GUI with isolated configuration (no first-run
   wizard, the Dummy backend, plug-in windows destroyed on close) and its own
   registry segment (LEVELSINLINE_SEGMENT).
3. The plug-in window appears with our view embedded in it (not Ardour's
   generic controls): a grandchild window of class "LevelsInLine" at the
   panel's 720 x 440, and a screenshot of it equals the offscreen render
   (levelsinline panel-png) of what a fresh instance on track Bass shows.
4. Input (xdotool, at the panel's own hit positions): a drag on the Trim
   knob reaches Ardour as an edit that marks the session modified; a double
   click on the track's name and typing rename it (Ardour keeps the keyboard
   focus on its own windows and passes no keys to the view: the editor's
   window takes the focus); with the transport rolling, a click on Capture
   ends staged.
5. A close request to the plug-in window removes the view (our window goes);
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
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from x11_helpers import (Failure, Grabber, check, differing_pixels, fresh_state, missing,  # noqa: E402
                         panel_hits, request_close, start_xvfb, wait_until, windows)
sys.path.insert(0, HERE)
import ardourhost  # noqa: E402
import sessionxml  # noqa: E402
import wavfile  # noqa: E402

TRACK = "Bass"
NEW_NAME = "Bass DI"
CAPTURE_LENGTH_INDEX = 4
REPEATS = 4  # the 8 s demo tone, played this many times over
TITLE = "%s: LevelsInLine (by OrvoAudio) [VST3]" % TRACK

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
    out = host.lua("session_gui.lua", [sdir, sname, plugin, "%d=1" % CAPTURE_LENGTH_INDEX], "SESSION-GUI-OK")
    ids = [line.split()[1:] for line in out.splitlines() if line.startswith("IDS ")]
    check(len(ids) == 1 and len(ids[0]) == 2, "no route and processor ids in %r" % out[-400:])
    path = os.path.join(sdir, sname + ".ardour")
    demo = os.path.join(work, "demo")
    host.run([a.tool, "demo", demo], 60, "")
    rate, tone = wavfile.read(os.path.join(demo, "tone.wav"))
    material = os.path.join(work, "lil_tone.wav")
    wavfile.write_float(material, rate, tone[0] * REPEATS)
    sess = sessionxml.Session(sdir, sname)
    sess.add_region(TRACK, [material, material], len(tone[0]) * REPEATS)
    sess.save()
    tree = ET.parse(path)
    extra = tree.getroot().find("Extra")
    if extra is None:
        extra = ET.SubElement(tree.getroot(), "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    ET.SubElement(ui, "Window", {"name": "P-%s-%s" % tuple(ids[0]), "visible": "1", "x-off": "40", "y-off": "40",
                                 "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
    tree.write(path, xml_declaration=True, encoding="UTF-8")
    print("session ready")

    # 2. The GUI, with no dialogs.
    cfg = os.path.join(work, "config", "ardour7")
    open(os.path.join(cfg, ".a7"), "w").close()
    with open(os.path.join(cfg, "config"), "w") as f:
        f.write(CONFIG % int(time.time()))
    with open(os.path.join(cfg, "ui_config"), "w") as f:
        f.write(UI_CONFIG)
    want = os.path.join(work, "want.png")
    fresh = fresh_state(TRACK)
    fresh["knobNorm"][CAPTURE_LENGTH_INDEX] = 0.0
    fresh["knobText"][CAPTURE_LENGTH_INDEX] = "1.0 s"
    with open(os.path.join(work, "fresh.json"), "w") as f:
        json.dump(fresh, f)
    host.run([a.tool, "panel-png", os.path.join(work, "fresh.json"), want], 60, "")
    hits = panel_hits(a.tool, os.path.join(work, "fresh.json"), os.path.join(work, "hits.png"))

    xvfb, display = start_xvfb("1600x1000x24")
    genv = dict(env, DISPLAY=display)
    gui = None
    try:
        t0 = time.time()
        with open(os.path.join(work, "gui.log"), "w") as glog:
            gui = subprocess.Popen(["ardour", "-n", "-a", path], env=genv, stdout=glog, stderr=subprocess.STDOUT)

        # 3. Our view inside the plug-in window.
        def plugin_window():
            # xdotool takes a regular expression: the title's brackets and
            # parentheses are matched by windows() below.
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s: LevelsInLine" % TRACK],
                               env=genv, capture_output=True, text=True)
            check(gui.poll() is None, "Ardour exited (%s) before showing the plug-in window" % gui.returncode)
            return r.stdout.split()[0] if r.stdout.split() else None

        win = hex(int(wait_until("the plug-in window", plugin_window, 240)))
        titled = [x for x in windows(genv) if x[0] == win]
        check(titled and titled[0][1] == TITLE, "plug-in window %s is %r" % (win, titled))
        ours = wait_until("our view in the plug-in window",
                          lambda: [w for w in windows(genv, win) if w[2] == "LevelsInLine"], 60)
        view, _, _, w, h = ours[0]
        print("plug-in window %s with our view %s (%dx%d), %.1f s after start" % (win, view, w, h, time.time() - t0))
        check((w, h) == (720, 440), "our view is %dx%d, not the panel's 720x440" % (w, h))
        shot = os.path.join(work, "shot.png")
        diff = None
        deadline = time.time() + 60
        while time.time() < deadline:
            subprocess.run(["import", "-window", view, shot], env=genv, check=True)
            diff = differing_pixels(genv, shot, want)
            if diff == 0:
                break
            time.sleep(0.5)
        check(diff == 0, "the view differs from the panel in %s pixels (%s, %s)" % (diff, shot, want))
        print("the view shows the panel of track %s" % TRACK)

        # 4. Input: a knob drag, a rename, Capture while the track plays.
        def xdo(*args):
            subprocess.run(["xdotool"] + [str(x) for x in args], env=genv, check=True, timeout=30)

        def at(key, dy=0):
            x, y, w, h = hits[key]
            return int(x + w / 2), int(y + h / 2) + dy

        def row():
            r = subprocess.run([a.tool, "instances", "--json", "--segment", segment], capture_output=True, text=True,
                               timeout=30)
            rows = json.loads(r.stdout) if r.returncode == 0 else []
            return rows[0] if len(rows) == 1 else None

        title = "%s - Ardour" % sname
        main_win = wait_until("Ardour's main window",
                              lambda: next((x[0] for x in windows(genv) if x[1] in (title, "*" + title)), None),
                              30)
        check(any(x[1] == title for x in windows(genv)), "the session is modified before any input")
        xdo("mousemove", "--window", view, *at(("Knob", 0)))
        xdo("mousedown", 1)
        xdo("mousemove", "--window", view, *at(("Knob", 0), -40))  # 0 dB -> +12 dB
        xdo("mouseup", 1)
        wait_until("the session marked modified by the knob drag",
                   lambda: any(x[1] == "*" + title for x in windows(genv)), 60)
        print("a knob drag marks the session modified")

        # The field takes the keyboard focus for the editor's window: Ardour
        # passes no keys to a view, and keys on its own windows are shortcuts.
        grabber = Grabber(display)
        try:
            before = grabber.focus()
            xdo("mousemove", "--window", view, *at(("RowName", 0)))
            xdo("click", "--repeat", 2, "--delay", 60, 1)
            wait_until("the editor's window taking the keyboard focus",
                       lambda: int(grabber.focus(), 16) == int(view, 16), 30)
            xdo("type", "--delay", 40, NEW_NAME)
            xdo("key", "Return")
            wait_until("the track renamed in the editor",
                       lambda: (row() or {}).get("name") == NEW_NAME, 60)
            # Ardour's shortcuts work again: the focus goes back where it was.
            wait_until("the keyboard focus back on %s after the rename" % before,
                       lambda: grabber.focus() == before, 30)
        finally:
            grabber.close()
        print("renamed by typing into the editor's window, which took the keyboard focus and gave it back")

        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # roll
        xdo("mousemove", "--window", view, *at(("Capture", -1)))
        xdo("click", 1)
        seen = []
        wait_until("the capture started by the click (is the transport rolling?)",
                   lambda: seen.append(1) if (row() or {}).get("capture") == 1 else bool(seen), 60)
        wait_until("the capture staged",
                   lambda: (lambda r: r and r["hasResult"] and r["capture"] == 0 and r["status"] == "staged")(row()),
                   60)
        subprocess.run(["xdotool", "key", "--window", main_win, "space"], env=genv)  # stop
        print("a click on Capture while the track plays ends staged")

        # 5. Close the plug-in window, then quit, saving.
        request_close(display, win)
        wait_until("our view to go",
                   lambda: not any(x[2] == "LevelsInLine" for x in windows(genv)), 60)
        check(gui.poll() is None, "Ardour exited (%s) when the plug-in window closed" % gui.returncode)
        print("plug-in window closed")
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
