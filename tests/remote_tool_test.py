#!/usr/bin/env python3
"""Instances of the built bundle in processes of their own, reached through
the registry from a third: the machine-wide half of the product.

  remote_tool_test.py LEVELSINLINE BUNDLE WORKDIR [GROUP]

Two `levelsinline play` processes put one instance each on a test segment
(drums and a held tone, looping); `capture-all` from a third process makes
both capture as one batch and stage the gains `analyze` gives for the same
material; `revert-all` and `redo-all` move the whole batch; a locked track is
skipped; `send` renames, sets a mode, captures and cancels one named
instance; players started together each print their own slot; the states
saved at exit hold results, names and locks; a `kill -9` leaves the dead
instance's row listed no longer than its staleness allows, and a newcomer
takes its slot. Bad arguments, and files it could not write, give one line
and exit 2 before anything plays.

GROUP picks one part: "batch", "send", "slots", "kill" or "bad" (all when
absent).
Prints "REMOTE-TOOL-PASS" on success.
"""
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

TOOL, BUNDLE, WORK = sys.argv[1:4]
GROUP = sys.argv[4] if len(sys.argv) > 4 else "all"
SEG = "lil_remote_%d" % os.getpid()


def run(*args):
    return subprocess.run([TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)


def fail(msg):
    print("REMOTE-TOOL-FAIL: " + msg)
    sys.exit(1)


def p(name):
    return os.path.join(WORK, name)


class Player:
    """One `play` process; knows the slot its instance holds."""

    def __init__(self, wav, name, *extra, wait=True):
        self.name = name
        self.proc = subprocess.Popen(
            [TOOL, "play", BUNDLE, wav, "--name", name, "--loop", "--speed", "4", "--segment", SEG] + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if wait:
            self.read_slot()

    def read_slot(self):
        line = self.proc.stdout.readline().strip()
        if not line.startswith("slot ") or line == "slot none":
            fail("play %s: no slot: %r %s" % (self.name, line, self.proc.stderr.read() if self.proc.poll() else ""))
        self.slot = int(line.split()[1])

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        out, err = self.proc.communicate(timeout=30)
        return self.proc.returncode, out, err


def rows():
    r = run("instances", "--json", "--segment", SEG)
    if r.returncode not in (0, 1):
        fail("instances: exit %d %s" % (r.returncode, r.stderr))
    return {row["slot"]: row for row in json.loads(r.stdout)} if r.returncode == 0 else {}


def wait_for(what, test, seconds=30):
    until = time.time() + seconds
    while time.time() < until:
        got = rows()
        try:
            if test(got):
                return got
        except KeyError:
            pass  # a row busy being rewritten is left out of that one listing
        time.sleep(0.1)
    fail("%s: not within %d s: %s" % (what, seconds, json.dumps(rows())))


def analyze(wav):
    r = run("analyze", wav, "--loop", "--json")
    if r.returncode != 0:
        fail("analyze %s: exit %d %s" % (wav, r.returncode, r.stderr))
    return json.loads(r.stdout)


def must(r, what):
    if r.returncode != 0:
        fail("%s: exit %d %s" % (what, r.returncode, r.stderr))


def state_record(path):
    """Mode, current result, name and lock of a saved component state."""
    b = open(path, "rb").read()
    if len(b) != 172:
        fail("%s: %d bytes, not 172" % (path, len(b)))
    mode, valid, heard, rms, peak = struct.unpack_from("<iIiff", b, 68)
    name = b[68 + 56:68 + 96].split(b"\0")[0].decode()
    locked = struct.unpack_from("<i", b, 68 + 96)[0]
    return {"mode": mode, "valid": valid, "heard": heard, "rms": rms, "name": name, "locked": locked}


def batch():
    drums, tone = p("drums.wav"), p("tone.wav")
    want = {"Drums": analyze(drums), "Tone": analyze(tone)}
    a = Player(drums, "Drums", "--save-state", p("drums.bin"))
    b = Player(tone, "Tone", "--save-state", p("tone.bin"))
    try:
        wait_for("both listed", lambda r: a.slot in r and b.slot in r)
        must(run("capture-all", "--segment", SEG), "capture-all")
        got = wait_for("both staged", lambda r: all(r.get(s, {}).get("status") == "staged" for s in (a.slot, b.slot)))
        for pl in (a, b):
            row, w = got[pl.slot], want[pl.name]
            if row["heard"] != w["heard"] or not row["inGroup"] or not row["groupApplied"]:
                fail("%s: staged %s, analyze says %s" % (pl.name, row, w))
            # The loop is heard from wherever the press found it: the drums'
            # blocks fall differently, a held tone measures nearly the same.
            tol = 1.5 if pl.name == "Drums" else 0.25
            if abs(row["gainDb"] - w["gainDb"]) > tol or abs(row["rmsDb"] - w["rmsDb"]) > tol:
                fail("%s: gain %.2f / rms %.2f, analyze %.2f / %.2f" % (pl.name, row["gainDb"], row["rmsDb"],
                                                                        w["gainDb"], w["rmsDb"]))
            if row["targetDb"] != w["targetDb"]:
                fail("%s: target %s, analyze %s" % (pl.name, row["targetDb"], w["targetDb"]))

        must(run("revert-all", "--segment", SEG), "revert-all")
        wait_for("both reverted", lambda r: all(not r[s]["hasResult"] for s in (a.slot, b.slot)))
        must(run("redo-all", "--segment", SEG), "redo-all")
        wait_for("both back", lambda r: all(r[s]["hasResult"] and r[s]["groupApplied"] for s in (a.slot, b.slot)))

        # A locked track is skipped by the next Capture all.
        must(run("send", "Tone", "lock", "--segment", SEG), "send lock")
        wait_for("locked", lambda r: r[b.slot]["locked"])
        must(run("capture-all", "--segment", SEG), "capture-all 2")
        # Rows published before an instance saw the new press still say they
        # belong to the latest batch: first both leave it (the drums listen,
        # the locked tone keeps its old result), then the drums join it again.
        wait_for("the new press seen", lambda r: not r[a.slot]["inGroup"] and not r[b.slot]["inGroup"])
        got = wait_for("drums staged again", lambda r: r[a.slot]["inGroup"] and r[a.slot]["status"] == "staged")
        if got[b.slot]["inGroup"] or got[b.slot]["status"] != "staged" or got[b.slot]["capture"]:
            fail("the locked track took part: %s" % got[b.slot])
    finally:
        ra, _, ea = a.stop()
        rb, _, eb = b.stop()
    if ra != 0 or rb != 0:
        fail("play did not stop cleanly: %d %s / %d %s" % (ra, ea, rb, eb))
    d, t = state_record(p("drums.bin")), state_record(p("tone.bin"))
    if d["valid"] != 1 or d["heard"] != 1 or d["locked"] != 0 or t["valid"] != 1 or t["locked"] != 1:
        fail("saved states: %s %s" % (d, t))


def send():
    a = Player(p("tone.wav"), "Lead Vox", "--save-state", p("lead.bin"))
    b = Player(p("tone.wav"), "Lead Vox")  # a second one of the same name
    try:
        wait_for("listed", lambda r: a.slot in r and b.slot in r)
        r = run("send", "Lead Vox", "capture", "--segment", SEG)
        if r.returncode != 2 or "2 instances" not in r.stderr or r.stderr.count("\n") < 3:
            fail("an ambiguous name: exit %d %r" % (r.returncode, r.stderr))
        must(run("send", str(b.slot), "rename", "Backing Vox", "--segment", SEG), "rename by slot")
        wait_for("renamed", lambda r: r[b.slot]["name"] == "Backing Vox")
        must(run("send", "Lead Vox", "rename", "Gr\u00fc\u00dfe \u266a", "--segment", SEG), "rename")
        wait_for("renamed", lambda r: r[a.slot]["name"] == "Gr\u00fc\u00dfe \u266a")
        must(run("send", "Gr\u00fc\u00dfe \u266a", "mode", "percussive", "--segment", SEG), "mode")
        wait_for("mode", lambda r: r[a.slot]["mode"] == 1)
        must(run("send", str(a.slot), "capture", "--segment", SEG), "capture")
        wait_for("listening", lambda r: r[a.slot]["capture"] == 1)
        must(run("send", str(a.slot), "cancel", "--segment", SEG), "cancel")
        wait_for("cancelled", lambda r: r[a.slot]["capture"] == 0)
        must(run("send", str(a.slot), "capture", "--segment", SEG), "capture")
        wait_for("staged by a single capture",
                 lambda r: r[a.slot]["status"] == "staged" and r[a.slot]["stagedAs"] == 1 and not r[a.slot]["inGroup"])
        must(run("send", str(b.slot), "rename", "", "--segment", SEG), "rename back")
        wait_for("the host's name back", lambda r: r[b.slot]["name"] == "Lead Vox")
    finally:
        ra, _, ea = a.stop(signal.SIGINT)
        b.stop()
    if ra != 0:
        fail("play did not stop cleanly on Ctrl-C: %d %s" % (ra, ea))
    s = state_record(p("lead.bin"))
    if s["name"] != "Gr\u00fc\u00dfe \u266a" or s["mode"] != 1 or s["valid"] != 1:
        fail("saved state: %s" % s)


def slots():
    """Players of one name started together: each prints the slot its own
    instance holds, so `send <printed slot> lock` locks that track alone."""
    players = [Player(p("tone.wav"), "Twin", "--save-state", p("twin%d.bin" % i), wait=False) for i in range(3)]
    try:
        for pl in players:
            pl.read_slot()
        printed = [pl.slot for pl in players]
        if len(set(printed)) != len(printed):
            fail("players printed slots %s" % printed)
        must(run("send", str(players[1].slot), "lock", "--segment", SEG), "send lock")
        wait_for("locked", lambda r: r[players[1].slot]["locked"])
    finally:
        for pl in players:
            pl.stop()
    locked = [state_record(p("twin%d.bin" % i))["locked"] for i in range(3)]
    if locked != [0, 1, 0]:
        fail("slots %s: locked %s, not only the second" % (printed, locked))


def kill():
    a = Player(p("tone.wav"), "Doomed")
    wait_for("listed", lambda r: a.slot in r)
    a.proc.kill()
    a.proc.wait()
    killed = time.time()
    wait_for("the dead row gone", lambda r: a.slot not in r, 20)
    gone = time.time() - killed
    if gone < 8 or gone > 13:
        fail("the dead row left after %.1f s, not 10-11 s" % gone)
    # After the staleness period a newcomer joins as usual (which slot it
    # takes, a free one or the stale one, is the client's rule, tested there).
    time.sleep(max(0, 12 - (time.time() - killed)))
    b = Player(p("tone.wav"), "Newcomer")
    try:
        wait_for("the newcomer listed", lambda r: b.slot in r and r[b.slot]["name"] == "Newcomer")
    finally:
        b.stop()


def bad():
    cases = [
        (["play"], "needs BUNDLE and IN"),
        (["play", BUNDLE, p("none.wav")], "none.wav"),
        (["play", BUNDLE, p("tone.wav"), "--speed", "0"], "--speed"),
        (["play", BUNDLE, p("tone.wav"), "--segment", "../etc"], "--segment"),
        (["play", BUNDLE, p("tone.wav"), "--for", "-1"], "--for"),
        (["play", "/nonexistent.vst3", p("tone.wav")], "nonexistent"),
        # What it would write is checked before anything plays.
        (["play", BUNDLE, p("tone.wav"), "--save-state", p("no/such.state")], "cannot write --save-state"),
        (["play", BUNDLE, p("tone.wav"), "--out", WORK], "cannot write --out"),
        (["play", BUNDLE, p("tone.wav"), "--out", p("x"), "--save-state", p("./x")], "is --out too"),
        (["send"], "needs TARGET and ACTION"),
        (["send", "0", "explode", "--segment", SEG], "unknown action"),
        (["send", "0", "mode", "loud", "--segment", SEG], "mode takes"),
        (["send", "0", "rename", "x" * 40, "--segment", SEG], "at most 39 bytes"),
        (["send", "0", "rename", "tab\there", "--segment", SEG], "control"),
        (["send", "0", "capture", "extra", "--segment", SEG], "takes no argument"),
    ]
    for args, says in cases:
        r = run(*args)
        if r.returncode != 2 or says not in r.stderr or r.stderr.count("\n") != 1 or r.stdout:
            fail("%s: exit %d, stderr %r, stdout %r" % (args, r.returncode, r.stderr, r.stdout))
    if os.path.exists(p("x")):
        fail("a refused output was left behind")
    # An unknown target lists the candidates; the registry must exist for that.
    a = Player(p("tone.wav"), "Only One")
    try:
        r = run("send", "Nobody", "capture", "--segment", SEG)
        if r.returncode != 2 or "Only One" not in r.stderr:
            fail("unknown target: exit %d %r" % (r.returncode, r.stderr))
    finally:
        a.stop()


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    must(run("demo", WORK), "demo")
    try:
        for name, part in (("batch", batch), ("send", send), ("slots", slots), ("kill", kill), ("bad", bad)):
            if GROUP in ("all", name):
                part()
    finally:
        try:
            os.unlink("/dev/shm/" + SEG)
        except OSError:
            pass
    print("REMOTE-TOOL-PASS")


main()
