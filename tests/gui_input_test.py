#!/usr/bin/env python3
"""The editor in a user's hands: `levelsinline gui` driven by a real pointer
and keyboard (xdotool) in an X server of the test's own, with other
instances (`levelsinline play`) on the same registry segment.

  gui_input_test.py TOOL BUNDLE WORK_DIR

Positions come from the panel's own hit list (`panel-png --hits` of the
state shown; the window shows the panel at scale 1 until the grip drag at
the end). Results are read outside the window: what the host received
(gui --log-host), the instances' rows (`instances --json`), the saved state
(gui --save-state).

1. Drums (play, Capture length 1 s) and Bass (gui) on one segment: the
   window shows the panel of both rows.
2. Knobs: a drag on Trim (with a right press in the middle, ignored) is one
   begin/perform/end at the value the travel gives; a double click resets
   it in a gesture of its own after the first click's pair; Shift drags
   fine; Capture length is dragged down to 1 s.
3. Capture on this track, and the row capture of Drums: both listen, then
   stage. The time from the click to the row showing "listening" in the
   window is printed (pixels of the row polled).
4. This track's mode and lock buttons; Drums' row mode and lock buttons.
5. Capture all reaches both; Revert all and Redo all switch both; this
   track's Revert takes only this track back.
6. Renaming Drums by a double click on its name: typed with a keymap that
   has the characters (what arrives are the view's own key and text
   events), a Tab dropped, Return delivers the name through the registry;
   typing and Escape leave it. Renaming this track with keys the host
   window passes to the view (onKeyDown): answered "handled" for the keys
   the field used, "ignored" for F5.
7. A right click on Capture does nothing.
8. Ten instances: Capture all and Cancel all; the wheel over the list moves
   it (a lock pressed on the first visible row reaches rows 4, then 3);
   Lock all and Unlock all reach all ten.
9. The grip dragged 200 pixels right resizes the window to 920 x 562 (the
   panel's aspect), the view with it before the button is released; SIGTERM
   saves the state: the knobs, the editor size and this track's new name
   are in it.

Prints GUI-INPUT-PASS and exits 0 on success, GUI-INPUT-FAIL: reason and 1
on failure, 77 when Xvfb, xwininfo, xdotool, xmodmap or ImageMagick is
missing.
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_helpers import (Failure, Grabber, check, differing_pixels, fresh_state, missing, panel_hits,  # noqa: E402
                         read_line, start_xvfb, wait_until, windows)

# Characters the typed names use that the server's default keymap lacks:
# given spare keycodes before any client starts, xdotool types them as
# ordinary keys (remapping a key on the fly races with a client that reads
# the keymap once).
KEYMAP = ["keycode 93 = udiaeresis Udiaeresis", "keycode 97 = odiaeresis Odiaeresis",
          "keycode 103 = eacute Eacute"]
DRUMS_NAME = "Dr\u00fcms \u00d6l\u00e9"  # typed with a Tab inside, which the field drops
WAIT = 60  # seconds: generous for a slow machine


def state_with_capture_length(seconds):
    """A component state of a fresh instance with this Capture length (the
    plug-in's documented chunk, then the bypass word)."""
    marker = struct.pack("<I", 0x4C564C53)
    chunk = marker + struct.pack("<i", 1) + struct.pack("<5d", 0.0, -18.0, -25.0, -1.0, seconds)
    chunk += marker + struct.pack("<ii", 0, 0) + struct.pack("<II", 0x53545331, 100) + bytes(100)
    return chunk + struct.pack("<i", 0)


def write_silence(path, seconds=1.0, rate=48000):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(4 * int(seconds * rate)))


class Run:
    def __init__(self, tool, bundle, work):
        self.tool, self.bundle, self.work = tool, bundle, work
        self.segment = "lil_guiinput_%d" % os.getpid()
        self.procs = []

    # ---- the outside view ----
    def rows(self):
        r = subprocess.run([self.tool, "instances", "--json", "--segment", self.segment], capture_output=True,
                           text=True, timeout=30)
        check(r.returncode == 0, "instances: %s" % r.stderr)
        return sorted(json.loads(r.stdout), key=lambda x: x["slot"])

    def row(self, slot):
        return next((x for x in self.rows() if x["slot"] == slot), None)

    def wait_rows(self, what, pred, timeout=WAIT):
        last = []

        def probe():
            last[:] = self.rows()
            return last if pred(last) else None
        try:
            return wait_until(what, probe, timeout, 0.05)
        except Failure as e:
            brief = ["%d %s mode %d capture %d result %d group %d/%d lock %d" % (
                x["slot"], x["name"], x["mode"], x["capture"], x["hasResult"], x["inGroup"], x["groupApplied"],
                x["locked"]) for x in last]
            raise Failure("%s; rows: %s" % (e, "; ".join(brief)))

    def log(self):
        with open(self.log_path) as f:
            return f.read().splitlines()

    # ---- the pointer and keyboard ----
    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True, timeout=30)

    def at(self, key, dx=0, dy=0):
        x, y, w, h = self.hits[key]
        return int(x + w / 2) + dx, int(y + h / 2) + dy

    def rect(self, key):
        return tuple(int(v) for v in self.hits[key])

    def move(self, key, dx=0, dy=0):
        x, y = self.at(key, dx, dy)
        self.xdo("mousemove", "--window", self.view, x, y)

    def click(self, key, button=1, repeat=1):
        self.move(key)
        if repeat > 1:
            self.xdo("click", "--repeat", repeat, "--delay", 60, button)
        else:
            self.xdo("click", button)

    def drag(self, key, dx, dy):
        self.move(key)
        self.xdo("mousedown", 1)
        self.move(key, dx, dy)
        self.xdo("mouseup", 1)

    def region(self, x, y, w, h):
        return self.grabber.grab(self.view, x, y, w, h)

    def until_changed(self, rect, before, timeout=WAIT):
        """Polls the region until it differs from BEFORE; the time it did."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            now = self.region(*rect)
            if now is not None and now != before:
                return time.time()
            time.sleep(0.005)
        raise Failure("the window region %s did not change within %d s" % (rect, timeout))

    def settled(self, rect, quiet=0.6, timeout=WAIT):
        """Waits until the region stays the same for QUIET seconds."""
        deadline = time.time() + timeout
        last, since = self.region(*rect), time.time()
        while time.time() < deadline:
            time.sleep(0.05)
            now = self.region(*rect)
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                return
        raise Failure("the window region %s kept changing" % (rect,))

    def frame_period(self, rect, span=1.0):
        """The median time between changes of a region that changes with
        every frame (a capture's progress), over SPAN seconds; 0 if unknown."""
        times, last = [], self.region(*rect)
        end = time.time() + span
        while time.time() < end:
            now = self.region(*rect)
            if now != last:
                times.append(time.time())
                last = now
            time.sleep(0.002)
        gaps = sorted(b - a for a, b in zip(times, times[1:]))
        return 1000 * gaps[len(gaps) // 2] if gaps else 0

    def screenshot(self, name):
        path = os.path.join(self.work, name)
        subprocess.run(["import", "-window", self.view, path], env=self.env, check=True, timeout=30)
        return path

    def start_play(self, name, wav, *extra):
        p = subprocess.Popen([self.tool, "play", self.bundle, wav, "--name", name, "--loop", "--segment",
                              self.segment] + list(extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(p)
        return int(read_line(p, r"slot (\d+)", WAIT).group(1))


def new_lines(before, after):
    return after[len(before):]


def edits(lines):
    return [x for x in lines if x.split()[0] in ("begin", "perform", "end")]


def one_gesture(lines, pid, value):
    """LINES (edits only) are one begin, performs, one end of parameter PID,
    the last perform at VALUE."""
    e = edits(lines)
    ok = (len(e) >= 3 and e[0] == "begin %d" % pid and e[-1] == "end %d" % pid and
          all(x.startswith("perform %d " % pid) for x in e[1:-1]) and e[-2] == "perform %d %.6f" % (pid, value))
    check(ok, "not one gesture of parameter %d ending at %.4f: %r" % (pid, value, e))


def main():
    tool, bundle, work = sys.argv[1:4]
    prog = missing("Xvfb", "xwininfo", "xdotool", "xmodmap", "import", "compare")
    if prog:
        print("GUI-INPUT-SKIP: %s is not installed (scripts/install-deps.sh --tests)" % prog)
        return 77
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    t_start = time.time()
    r = Run(tool, bundle, work)
    xvfb, display = start_xvfb()
    r.env = env = dict(os.environ, DISPLAY=display)
    r.grabber = None
    try:
        args = []
        for k in KEYMAP:
            args += ["-e", k]
        subprocess.run(["xmodmap"] + args, env=env, check=True, timeout=30)
        subprocess.run([tool, "demo", work], check=True, stdout=subprocess.DEVNULL)
        short = os.path.join(work, "capture-1s.state")
        with open(short, "wb") as f:
            f.write(state_with_capture_length(1.0))
        silence = os.path.join(work, "silence.wav")
        write_silence(silence)

        # 1. Drums, then Bass in the window.
        drums = r.start_play("Drums", os.path.join(work, "drums.wav"), "--state", short)
        r.log_path = os.path.join(work, "host.log")
        state_path = os.path.join(work, "saved.state")
        gui = subprocess.Popen([tool, "gui", bundle, os.path.join(work, "tone.wav"), "--name", "Bass", "--segment",
                                r.segment, "--log-host", r.log_path, "--save-state", state_path], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        r.procs.append(gui)
        m = read_line(gui, r"gui: editor attached in window (0x[0-9a-f]+) \((\d+)x(\d+)\)", WAIT)
        r.host = m.group(1)
        r.view = wait_until("the editor's view", lambda: next(
            (w[0] for w in windows(env, r.host) if w[2] == "LevelsInLine"), None))
        r.grabber = Grabber(display)
        rows = r.wait_rows("both instances listed", lambda rs: len(rs) == 2)
        bass = next(x["slot"] for x in rows if x["name"] == "Bass")
        check(drums < bass, "Drums (slot %d) is not listed before Bass (slot %d)" % (drums, bass))
        shown = fresh_state("Bass")
        shown["rows"] = [{"name": "Drums"}, {"name": "Bass", "isThis": True}]
        state_json = os.path.join(work, "shown.json")
        with open(state_json, "w") as f:
            json.dump(shown, f)
        want = os.path.join(work, "want.png")
        subprocess.run([tool, "panel-png", state_json, want], check=True)
        wait_until("the window showing both rows", lambda: differing_pixels(env, r.screenshot("shot.png"), want) == 0)
        # Every control's place: a state in which all of them are registered.
        everything = dict(shown, hasResult=True, canRevert=True, groupStaged=True, capture=1)
        everything["rows"] = [{"name": "Drums", "capture": 1}, {"name": "Bass", "isThis": True}]
        with open(state_json, "w") as f:
            json.dump(everything, f)
        r.hits = panel_hits(tool, state_json, os.path.join(work, "hits.png"))
        print("window open with both rows %.1f s after start" % (time.time() - t_start))

        # 2. Knobs.
        before = r.log()
        r.move(("Knob", 0))
        r.xdo("mousedown", 1)
        r.move(("Knob", 0), 0, -40)  # 40 of the 160 units that span the range: 0.5 -> 0.75
        r.xdo("mousedown", 3, "mouseup", 3)  # another button during the drag: ignored
        r.xdo("mouseup", 1)
        wait_until("the drag's end edit", lambda: "end 0" in new_lines(before, r.log()))
        one_gesture(new_lines(before, r.log()), 0, 0.75)
        before = r.log()
        # 10 pixels from the drag's press, so only the two presses here pair.
        r.move(("Knob", 0), 0, 10)
        r.xdo("click", "--repeat", 2, "--delay", 60, 1)
        want_reset = ["begin 0", "end 0", "begin 0", "perform 0 0.500000", "end 0"]
        wait_until("the reset", lambda: edits(new_lines(before, r.log())) == want_reset, 20)
        before = r.log()
        r.xdo("keydown", "shift")
        r.drag(("Knob", 1), 0, -80)  # Shift: a fifth of the travel, 0.5 -> 0.6
        r.xdo("keyup", "shift")
        wait_until("the fine drag", lambda: "end 1" in new_lines(before, r.log()))
        one_gesture(new_lines(before, r.log()), 1, 0.6)
        before = r.log()
        r.drag(("Knob", 4), 0, 80)  # Capture length to its least, 1 s
        wait_until("the length drag", lambda: "end 4" in new_lines(before, r.log()))
        one_gesture(new_lines(before, r.log()), 4, 0.0)
        print("knobs: drag, reset, fine drag, one gesture each")

        # 3. Capture here and on Drums' row; the time until the row shows it.
        def row_rect(i):
            x, y, w, h = r.hits[("RowName", i)]
            return (int(x + w), int(y), 380, int(h))  # mode, status, heard, gain columns

        latencies = []
        for key, slot, i in ((("Capture", -1), bass, 1), (("RowCapture", 0), drums, 0)):
            r.move(key)
            r.settled(row_rect(i), 0.3)
            base = r.region(*row_rect(i))
            t0 = time.time()
            r.xdo("click", 1)
            latencies.append(1000 * (r.until_changed(row_rect(i), base) - t0))
            r.wait_rows("row %d listening" % i, lambda rs, s=slot: any(
                x["slot"] == s and (x["capture"] == 1 or x["hasResult"]) for x in rs))
            if i == 1:
                frame_ms = r.frame_period(row_rect(i))
        frames = [x / frame_ms if frame_ms else 0 for x in latencies]
        print("click to the row showing listening: this track %.0f ms (%.1f frames), Drums' row %.0f ms (%.1f frames); "
              "the window draws a frame every %.0f ms here (median while this track's progress moves)" % (
                  latencies[0], frames[0], latencies[1], frames[1], frame_ms))
        r.wait_rows("both staged", lambda rs: all(x["hasResult"] and x["capture"] == 0 for x in rs))

        # 4. Mode and lock, here and on Drums' row.
        r.click(("Mode", 2))
        r.click(("RowMode", 3 * 0 + 1))
        r.wait_rows("Bass Sustained, Drums Percussive",
                    lambda rs: r_by(rs, bass)["mode"] == 2 and r_by(rs, drums)["mode"] == 1)
        r.click(("Lock", -1))
        r.click(("RowLock", 0))
        r.wait_rows("both locked", lambda rs: all(x["locked"] for x in rs))
        r.click(("Lock", -1))
        r.click(("RowLock", 0))
        r.wait_rows("both unlocked", lambda rs: not any(x["locked"] for x in rs))
        r.click(("Mode", 0))
        r.click(("RowMode", 0))
        r.wait_rows("both Auto", lambda rs: all(x["mode"] == 0 for x in rs))
        print("mode and lock buttons: this track and Drums' row")

        # 5. The group: Capture all, Revert all, Redo all; Revert here only.
        # A button the panel enables only in some states is pressed once the
        # window shows it enabled (a press on it before does nothing).
        revert_all = r.rect(("RevertAll", -1))
        disabled = r.region(*revert_all)
        r.click(("CaptureAll", -1))
        seen = set()
        r.wait_rows("both listening", lambda rs: seen.update(x["slot"] for x in rs if x["capture"] == 1) or
                    len(seen) == 2)
        r.screenshot("capture-all.png")
        r.wait_rows("both staged by Capture all",
                    lambda rs: all(x["inGroup"] and x["groupApplied"] and x["capture"] == 0 for x in rs))
        r.until_changed(revert_all, disabled)
        r.click(("RevertAll", -1))
        r.wait_rows("Revert all", lambda rs: all(x["inGroup"] and not x["groupApplied"] for x in rs))
        r.click(("RevertAll", -1))  # now reads "Redo all"
        r.wait_rows("Redo all", lambda rs: all(x["groupApplied"] for x in rs))
        r.click(("Revert", -1))
        r.wait_rows("Revert on this track alone",
                    lambda rs: not r_by(rs, bass)["groupApplied"] and r_by(rs, drums)["groupApplied"])
        print("Capture all, Revert all, Redo all reach both; Revert this track alone")

        # 6. Renaming.
        name_rect = r.rect(("RowName", 0))
        r.move(("RowName", 0))
        r.settled(name_rect, 0.3)
        base = r.region(*name_rect)
        r.click(("RowName", 0), repeat=2)
        r.until_changed(name_rect, base)  # the field is open
        check(int(r.grabber.focus(), 16) == int(r.view, 16),
              "the view did not take the keyboard focus (it is on %s)" % r.grabber.focus())
        base = r.region(*name_rect)
        r.xdo("type", "--delay", 40, DRUMS_NAME[:6] + "\t" + DRUMS_NAME[6:])
        r.until_changed(name_rect, base)
        time.sleep(1)  # for the picture only: the last keys drawn
        r.screenshot("rename.png")
        r.xdo("key", "Return")
        r.wait_rows("Drums renamed", lambda rs: r_by(rs, drums)["name"] == DRUMS_NAME)
        r.click(("RowName", 0), repeat=2)
        r.xdo("type", "--delay", 40, "xyz")
        r.xdo("key", "Escape")
        r.click(("RowMode", 2))  # after the Escape: its result shows the keys before it were taken
        r.wait_rows("Drums Sustained", lambda rs: r_by(rs, drums)["mode"] == 2)
        check(r.row(drums)["name"] == DRUMS_NAME, "Escape changed the name: %r" % r.row(drums)["name"])
        r.click(("RowMode", 0))
        before = r.log()
        r.click(("RowName", 1), repeat=2)
        r.settled(row_rect(1), 0.3)
        r.xdo("key", "--window", r.host, "K", "e", "y", "s", "F5", "Return")
        r.wait_rows("Bass renamed through the host's keys", lambda rs: r_by(rs, bass)["name"] == "Keys")
        keys = [x for x in new_lines(before, r.log()) if x.startswith("key down")]
        check(any(x.startswith("key down U+004B") and x.endswith("handled") for x in keys) and
              any(x == "key down U+0000 44 0 ignored" for x in keys) and
              any(x == "key down U+0000 4 0 handled" for x in keys), "the host's key answers: %r" % keys)
        print("renaming: typed into the view (non-ASCII, Tab dropped), Escape, keys passed by the host")

        # 7. A right click on Capture does nothing.
        r.click(("Capture", -1), button=3)
        r.click(("Mode", 1))
        rs = r.wait_rows("Bass Percussive", lambda rs: r_by(rs, bass)["mode"] == 1)
        check(r_by(rs, bass)["capture"] == 0, "a right click started a capture")
        r.click(("Mode", 0))

        # 8. Ten instances.
        for n in range(8):
            r.start_play("Track %d" % (n + 1), silence)
        rows = r.wait_rows("ten instances listed", lambda rs: len(rs) == 10)
        r.settled((12, 266, 696, 144))
        cancel_all = r.rect(("CancelAll", -1))
        disabled = r.region(*cancel_all)
        r.click(("CaptureAll", -1))
        r.wait_rows("eight tracks listening to silence", lambda rs: sum(x["capture"] for x in rs) >= 8)
        r.until_changed(cancel_all, disabled)
        r.click(("CancelAll", -1))
        rows = r.wait_rows("Cancel all", lambda rs: not any(x["capture"] for x in rs))
        check(not any(x["hasResult"] for x in rows[2:]), "a silent track has a result")
        r.move(("List", -1))
        base = r.region(12, 266, 696, 144)
        r.xdo("click", "--repeat", 6, "--delay", 20, 5)  # wheel down 6 times: as far as it goes, row 4 on top
        r.until_changed((12, 266, 696, 144), base)
        r.settled((12, 266, 696, 144))
        r.click(("RowLock", 0))  # the first visible row
        r.wait_rows("row 4 locked", lambda rs: [x["locked"] for x in rs] == [i == 4 for i in range(10)])
        r.move(("List", -1))
        base = r.region(12, 266, 696, 144)
        r.xdo("click", 4)  # wheel up once: row 3 on top
        r.until_changed((12, 266, 696, 144), base)
        r.settled((12, 266, 696, 144))
        r.click(("RowLock", 0))
        r.wait_rows("rows 3 and 4 locked", lambda rs: [x["locked"] for x in rs] == [i in (3, 4) for i in range(10)])
        r.click(("LockAll", -1))
        r.wait_rows("Lock all", lambda rs: all(x["locked"] for x in rs))
        r.click(("LockAll", -1))  # now reads "Unlock all"
        r.wait_rows("Unlock all", lambda rs: not any(x["locked"] for x in rs))
        for p in r.procs[2:]:
            p.send_signal(signal.SIGTERM)
        for p in r.procs[2:]:
            p.communicate(timeout=WAIT)
        print("ten instances: Capture all, Cancel all, the wheel, Lock all and Unlock all")

        # 9. The grip, then the saved state.
        r.move(("Resize", -1))
        r.xdo("mousedown", 1)
        r.move(("Resize", -1), 200, 0)
        read_line(gui, r"gui: window 920x562", WAIT)
        # The view grows with the window while the button is still held.
        wait_until("the view at 920x562", lambda: any(w[2] == "LevelsInLine" and w[3:] == (920, 562)
                                                       for w in windows(env, r.host)))
        r.xdo("mouseup", 1)
        gui.send_signal(signal.SIGTERM)
        out, err = gui.communicate(timeout=WAIT)
        check(gui.returncode == 0 and "gui: closed" in out, "gui exit %d: %s %s" % (gui.returncode, out, err))
        with open(state_path, "rb") as f:
            saved = f.read()
        check(len(saved) == 172, "saved state is %d bytes" % len(saved))
        params = struct.unpack_from("<5d", saved, 8)
        width, height = struct.unpack_from("<ii", saved, 52)
        name = saved[68 + 56:68 + 96].split(b"\0")[0].decode()
        check(abs(params[0]) < 1e-9 and abs(params[1] + 15.6) < 1e-6 and params[4] == 1.0,
              "saved parameters %r" % (params,))
        check((width, height) == (920, 562), "saved editor size %dx%d" % (width, height))
        check(name == "Keys", "saved name %r" % name)
        check("dirty 1" in r.log(), "the host was never told the state changed")
        print("grip: 920x562 in the panel's aspect; saved state holds knobs, size and name")
    finally:
        if r.grabber:
            r.grabber.close()
        for p in r.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        xvfb.terminate()
        xvfb.wait()
        try:
            os.unlink("/dev/shm/" + r.segment)
        except OSError:
            pass
    print("whole test %.1f s" % (time.time() - t_start))
    print("GUI-INPUT-PASS")
    return 0


def r_by(rows, slot):
    return next(x for x in rows if x["slot"] == slot)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("GUI-INPUT-FAIL: %s" % e)
        sys.exit(1)
