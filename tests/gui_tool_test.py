#!/usr/bin/env python3
"""levelsinline gui from the outside, in an X server of the test's own.

  gui_tool_test.py TOOL BUNDLE WORK_DIR

1. Starts Xvfb (-displayfd), runs `levelsinline gui BUNDLE --name Bass
   --segment <own>`, and waits for its "editor attached" line; reports how
   long the window took to open.
2. The window holds the plug-in's own view (class "LevelsInLine", 720 x 440),
   and a screenshot of it (`import`) equals the offscreen render
   (`levelsinline panel-png`) of the state a fresh instance named Bass shows;
   with the pointer moved onto the Trim knob, that of the same state with
   the knob hovered and its hint in the info line.
3. The window resized to 1000 x 1000 (as a user would) is given the editor's
   size constraint: it becomes 1000 x 611, and the view follows it.
4. SIGTERM closes it cleanly ("gui: closed", exit 0).
5. With a file, --scale 2: the window opens at 1440 x 880 and plays it.
6. Bad input (files it could not write included): a one-line error and exit
   2 before any window opens; no display: exit 1.
7. The X server killed under it: the state saved, the registry slot
   released, one line saying so, exit 1.

Prints GUI-TOOL-PASS and exits 0 on success, GUI-TOOL-FAIL: reason and 1 on
failure, 77 when Xvfb, xwininfo, xdotool or ImageMagick is missing.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_helpers import (Failure, check, differing_pixels, fresh_state, missing, read_line,  # noqa: E402
                         start_xvfb, windows)


def view_of(env, window, timeout=20):
    """The plug-in's view in the host window: (id, name, class, w, h)."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        kids = windows(env, window)
        if kids:
            return kids[0]
        time.sleep(0.1)
    raise Failure("no child window in %s" % window)


def main():
    tool, bundle, work = sys.argv[1:4]
    prog = missing("Xvfb", "xwininfo", "xdotool", "import", "compare")
    if prog:
        print("GUI-TOOL-SKIP: %s is not installed (scripts/install-deps.sh --tests)" % prog)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    segment = "lil_guitool_%d" % os.getpid()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    procs = []
    try:
        # 1. Opens.
        t0 = time.time()
        gui = subprocess.Popen([tool, "gui", bundle, "--name", "Bass", "--segment", segment], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        procs.append(gui)
        m = read_line(gui, r"gui: editor attached in window (0x[0-9a-f]+) \((\d+)x(\d+)\)", 60)
        window = m.group(1)
        check((m.group(2), m.group(3)) == ("720", "440"), "window is %sx%s" % (m.group(2), m.group(3)))
        view, _, cls, w, h = view_of(env, window)
        print("window open %.2f s after start" % (time.time() - t0))
        check(cls == "LevelsInLine" and (w, h) == (720, 440), "view %s class %r %dx%d" % (view, cls, w, h))

        # 2. The live panel, as the offscreen renderer draws the same state.
        state = os.path.join(work, "fresh.json")
        with open(state, "w") as f:
            json.dump(fresh_state("Bass"), f)
        want = os.path.join(work, "want.png")
        subprocess.run([tool, "panel-png", state, want], check=True)
        shot = os.path.join(work, "shot.png")
        diff = None
        for _ in range(50):  # the first frames may still be coming
            subprocess.run(["import", "-window", view, shot], env=env, check=True)
            diff = differing_pixels(env, shot, want)
            if diff == 0:
                break
            time.sleep(0.2)
        check(diff == 0, "screenshot differs from the offscreen render in %d pixels (%s, %s)" % (diff, shot, want))

        # The pointer over the Trim knob (452,74 60x66 in `panel-png --hits`):
        # hovered, with its hint in the info line.
        hovered = fresh_state("Bass")
        hovered.update(hoverCtrl="Knob", hoverIndex=0,
                       info="Trim: your own offset on top of the staged gain. Automatable.")
        with open(state, "w") as f:
            json.dump(hovered, f)
        subprocess.run([tool, "panel-png", state, want], check=True)
        subprocess.run(["xdotool", "mousemove", "--window", view, "482", "107"], env=env, check=True)
        for _ in range(50):
            subprocess.run(["import", "-window", view, shot], env=env, check=True)
            diff = differing_pixels(env, shot, want)
            if diff == 0:
                break
            time.sleep(0.2)
        check(diff == 0, "with the pointer on Trim the window differs from the render in %d pixels" % diff)

        # 3. A user makes the window 1000 x 1000: the constraint keeps the aspect.
        subprocess.run(["xdotool", "windowsize", window, "1000", "1000"], env=env, check=True)
        read_line(gui, r"gui: window 1000x611", 30)
        deadline = time.time() + 20
        while time.time() < deadline and view_of(env, window)[3:] != (1000, 611):
            time.sleep(0.1)
        check(view_of(env, window)[3:] == (1000, 611), "view did not follow: %s" % (view_of(env, window),))

        # 4. Closes on SIGTERM.
        gui.send_signal(signal.SIGTERM)
        out, err = gui.communicate(timeout=30)
        check(gui.returncode == 0 and "gui: closed" in out, "exit %d: %s %s" % (gui.returncode, out, err))

        # 5. Playing a file at twice the scale.
        subprocess.run([tool, "demo", work], check=True, stdout=subprocess.DEVNULL)
        gui2 = subprocess.Popen([tool, "gui", bundle, os.path.join(work, "drums.wav"), "--scale", "2", "--segment",
                                 segment], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        procs.append(gui2)
        m = read_line(gui2, r"gui: editor attached in window (0x[0-9a-f]+) \((\d+)x(\d+)\)", 60)
        check((m.group(2), m.group(3)) == ("1440", "880"), "scaled window is %sx%s" % (m.group(2), m.group(3)))
        check(view_of(env, m.group(1))[3:] == (1440, 880), "scaled view %s" % (view_of(env, m.group(1)),))
        time.sleep(1)
        gui2.send_signal(signal.SIGTERM)
        out, err = gui2.communicate(timeout=30)
        check(gui2.returncode == 0 and "gui: closed" in out, "exit %d: %s %s" % (gui2.returncode, out, err))

        # 6. Bad input and no display.
        state = os.path.join(work, "gui.state")
        for args in (["--scale", "9"], ["--segment", "a/b"], ["--bogus"], [os.path.join(work, "none.wav")],
                     ["--save-state", os.path.join(work, "no", "gui.state")],
                     ["--log-host", state, "--save-state", state]):
            r = subprocess.run([tool, "gui", bundle] + args, env=env, capture_output=True, text=True, timeout=30)
            check(r.returncode == 2 and len(r.stderr.strip().splitlines()) == 1,
                  "gui %s: exit %d, stderr %r" % (args, r.returncode, r.stderr))
        r = subprocess.run([tool, "gui", bundle, "--segment", segment], env=dict(env, DISPLAY=":lil-none"),
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 1 and "display" in r.stderr, "no display: exit %d, %r" % (r.returncode, r.stderr))

        # 7. The X server goes away under it: the state is saved, the slot
        # released, and it says so.
        doomed, doomed_display = start_xvfb()
        gui3 = subprocess.Popen([tool, "gui", bundle, "--segment", segment, "--save-state", state],
                                env=dict(env, DISPLAY=doomed_display), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        procs.append(gui3)
        read_line(gui3, r"gui: editor attached", 60)
        doomed.kill()
        doomed.wait()
        out, err = gui3.communicate(timeout=30)
        check(gui3.returncode == 1 and "went away" in err and len(err.strip().splitlines()) == 1,
              "X server gone: exit %d, %r" % (gui3.returncode, err))
        check(os.path.getsize(state) == 172 if os.path.exists(state) else False, "no state saved")
        r = subprocess.run([tool, "instances", "--segment", segment], capture_output=True, text=True, timeout=30)
        check(r.returncode == 1 and "no live instances" in r.stderr, "the slot is still held: %r" % r.stdout)
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        xvfb.terminate()
        xvfb.wait()
        try:
            os.unlink("/dev/shm/" + segment)
        except OSError:
            pass
    print("GUI-TOOL-PASS")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("GUI-TOOL-FAIL: %s" % e)
        sys.exit(1)
