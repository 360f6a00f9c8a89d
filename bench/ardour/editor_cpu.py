#!/usr/bin/env python3
"""Ardour's CPU with our editor open, against a peer's editor, in one run.

  python3 bench/ardour/editor_cpu.py BUNDLE.vst3 [--seconds 20] [--rounds 2]

One session, one stereo track carrying LevelsInLine and ZamEQ2 (Debian's
zam-plugins, also Pugl and OpenGL); Ardour 7's GUI under Xvfb (Mesa
llvmpipe) opens one of the two plug-in windows at load, alternately, and
Ardour's process CPU (all its threads, the plug-ins' included) is read from
/proc over SECONDS once the window shows. The registry is idle: nothing
captures. Prints each round, the medians and the ratio ours / peer (target
at most 1.5).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests")
sys.path.insert(0, TESTS)
sys.path.insert(0, os.path.join(TESTS, "ardour"))
import ardourhost  # noqa: E402
import run_ardour_gui_test as gui_test  # noqa: E402
import sessionxml  # noqa: E402
from x11_helpers import start_xvfb, wait_until, windows  # noqa: E402

PEER = "/usr/lib/vst3/ZamEQ2.vst3"


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(host, session, path, title, seconds):
    xvfb, display = start_xvfb("1600x1000x24")
    env = dict(host.env, DISPLAY=display)
    gui = subprocess.Popen(["ardour", "-n", "-a", path], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        wait_until("the plug-in window " + title,
                   lambda: any(x[1].startswith(title) for x in windows(env)), 240, 0.5)
        time.sleep(5)  # the session settles, the editor has drawn
        c0, t0 = cpu_seconds(gui.pid), time.time()
        time.sleep(seconds)
        return 100.0 * (cpu_seconds(gui.pid) - c0) / (time.time() - t0)
    finally:
        gui.kill()
        gui.wait()
        xvfb.terminate()
        xvfb.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bundle")
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--work", default="/tmp/lil-editor-cpu")
    a = ap.parse_args()
    if not ardourhost.ardour_installed() or not os.path.isdir(PEER):
        print("needs Ardour 7 and zam-plugins (scripts/install-deps.sh --tests)")
        return 77
    host = ardourhost.Host(a.work, ardourhost.segment_name("editorcpu"))
    ours = host.install_bundle(a.bundle)
    host.scan(PEER)
    sdir, sname = host.path("session"), "cpu"
    out = host.lua(os.path.join(HERE, "editor_cpu.lua"), [sdir, sname, ours, "ZamEQ2"], "SESSION-OK")
    route, our_proc, peer_proc = next(l.split()[1:] for l in out.splitlines() if l.startswith("IDS "))
    cfg = host.path("config", "ardour7")
    open(os.path.join(cfg, ".a7"), "w").close()
    with open(os.path.join(cfg, "config"), "w") as f:
        f.write(gui_test.CONFIG % int(time.time()))
    with open(os.path.join(cfg, "ui_config"), "w") as f:
        f.write(gui_test.UI_CONFIG)
    base = os.path.join(sdir, sname + ".ardour")
    sessions = {}
    for label, proc, title in (("LevelsInLine", our_proc, "Bass: LevelsInLine"), ("ZamEQ2", peer_proc, "Bass: ZamEQ2")):
        path = os.path.join(sdir, "%s-%s.ardour" % (sname, label))
        sessionxml.show_plugin_windows(base, [(route, proc, 40, 300)], path)
        sessions[label] = (path, title)
    got = {label: [] for label in sessions}
    for r in range(a.rounds):
        for label, (path, title) in sessions.items():
            pct = measure(host, sname, path, title, a.seconds)
            got[label].append(pct)
            print("round %d: Ardour with the %s editor open: %.1f %% of a core" % (r + 1, label, pct), flush=True)
    host.remove_segment()
    ours_pct, peer_pct = statistics.median(got["LevelsInLine"]), statistics.median(got["ZamEQ2"])
    print("median over %d rounds of %g s: LevelsInLine %.1f %%, ZamEQ2 %.1f %%, ratio %.2f (target <= 1.5)"
          % (a.rounds, a.seconds, ours_pct, peer_pct, ours_pct / peer_pct))
    return 0


if __name__ == "__main__":
    sys.exit(main())
