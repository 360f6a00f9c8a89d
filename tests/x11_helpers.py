"""What the windowed script tests share: an Xvfb of their own, the window
tree, screenshots compared with ImageMagick, a window-close request, and the
panel state a fresh instance shows."""
import ctypes
import os
import re
import select
import shutil
import subprocess
import time


class Failure(Exception):
    pass


def check(cond, msg):
    if not cond:
        raise Failure(msg)


def missing(*programs):
    """The first of PROGRAMS not on PATH, or None."""
    for p in programs:
        if not shutil.which(p):
            return p
    return None


def wait_until(what, probe, timeout=60, interval=0.1):
    """PROBE's first true answer within TIMEOUT s (generous: a slow machine),
    or Failure naming WHAT."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        got = probe()
        if got:
            return got
        time.sleep(interval)
    raise Failure("%s: not within %d s" % (what, timeout))


def _die_with_parent():
    # PR_SET_PDEATHSIG: the server goes with the test, however that ends.
    try:
        ctypes.CDLL("libc.so.6").prctl(1, 15)
    except OSError:
        pass


def start_xvfb(screen="1600x1200x24"):
    """Starts Xvfb on a free display; returns (process, ":N")."""
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         preexec_fn=_die_with_parent)
    os.close(w)
    number = b""
    deadline = time.time() + 30
    while time.time() < deadline:
        ready, _, _ = select.select([r], [], [], 1)
        if ready:
            c = os.read(r, 1)
            if not c or c == b"\n":
                break
            number += c
    os.close(r)
    if not number:
        p.kill()
        p.wait()
        raise Failure("Xvfb did not start")
    return p, ":" + number.decode()


def read_line(proc, pattern, timeout):
    """The first line of PROC's stdout matching PATTERN within TIMEOUT s."""
    deadline = time.time() + timeout
    seen = []
    while time.time() < deadline:
        ready, _, _ = select.select([proc.stdout], [], [], 0.5)
        if ready:
            line = proc.stdout.readline()
            if not line:
                break
            seen.append(line.rstrip())
            m = re.search(pattern, line)
            if m:
                return m
    raise Failure("no line matching %r within %d s; got %r" % (pattern, timeout, seen))


def windows(env, root="-root"):
    """Every window under ROOT (an id, or -root): (id, name, class, w, h)."""
    args = ["xwininfo", "-tree"] + (["-root"] if root == "-root" else ["-id", root])
    out = subprocess.run(args, env=env, capture_output=True, text=True).stdout
    found = []
    for m in re.finditer(r"^\s*(0x[0-9a-f]+) (\"[^\"]*\"|\(has no name\)): \((?:\"([^\"]*)\" \"([^\"]*)\")?\)\s+"
                         r"(\d+)x(\d+)", out, re.M):
        found.append((m.group(1), m.group(2).strip('"'), m.group(4) or "", int(m.group(5)), int(m.group(6))))
    return found


def differing_pixels(env, a, b):
    """Pixels of images A and B that differ by more than 1%."""
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "1%", a, b, "null:"], env=env, capture_output=True,
                       text=True)
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        raise Failure("compare failed: %s" % r.stderr.strip())


def request_close(display, window):
    """Sends WINDOW a WM_DELETE_WINDOW request (what a window manager's close
    button does); needs no window manager."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(ClientMessage)]
    d = x.XOpenDisplay(display.encode())
    check(d, "cannot open display %s" % display)
    e = ClientMessage()
    e.type = 33  # ClientMessage
    e.window = int(window, 0)
    e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
    e.format = 32
    e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(d, e.window, 0, 0, ctypes.byref(e))
    x.XSync(d, 0)
    x.XCloseDisplay(d)


def fresh_state(name):
    """The panel state (panel-png JSON) of a fresh instance whose track is
    NAME, alone on its registry segment."""
    defs = [(-24, 24, 0, "0.0 dB"), (-30, -6, -18, "-18.0 dB"), (-40, -10, -25, "-25.0 dB"), (-12, 0, -1, "-1.0 dB"),
            (1, 10, 4, "4.0 s")]
    return {
        "name": name,
        "knobNorm": [(d - lo) / (hi - lo) for lo, hi, d, _ in defs],
        "knobText": [t for _, _, _, t in defs],
        "rows": [{"name": name, "isThis": True}],
        "anyUnlocked": True,
        "shared": True,
        "info": "Press Capture and play - or Capture all, then play the song.",
    }


def panel_hits(tool, state_path, png_path):
    """The clickable regions the panel registers for the state in STATE_PATH
    (`panel-png --hits`): {(ctrl, index): (x, y, w, h)} in design units."""
    out = subprocess.run([tool, "panel-png", state_path, png_path, "--hits"], capture_output=True, text=True,
                         check=True).stdout
    found = {}
    for line in out.splitlines():
        ctrl, index, x, y, w, h = line.split()
        found[(ctrl, int(index))] = (float(x), float(y), float(w), float(h))
    return found


class Grabber:
    """Pixels of a window region through a connection of the test's own
    (XGetImage: a few milliseconds, where `import` takes a few hundred)."""

    class _XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.POINTER(Grabber._XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        self._x = x
        # A window that went away makes XGetImage fail: an error to ignore.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self._d = x.XOpenDisplay(display.encode())
        check(self._d, "cannot open display %s" % display)

    def close(self):
        if self._d:
            self._x.XCloseDisplay(self._d)
            self._d = None

    def focus(self):
        """The window that has the keyboard focus, as "0x..." (or a small
        number for PointerRoot / None)."""
        win, revert = ctypes.c_ulong(0), ctypes.c_int(0)
        self._x.XGetInputFocus(self._d, ctypes.byref(win), ctypes.byref(revert))
        return hex(win.value)

    def grab(self, window, x, y, w, h):
        """The region's raw pixel bytes, or None when it cannot be read."""
        img = self._x.XGetImage(self._d, int(window, 0), int(x), int(y), int(w), int(h), 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        im = img.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self._x.XFree(im.data)
        self._x.XFree(img)
        return data
