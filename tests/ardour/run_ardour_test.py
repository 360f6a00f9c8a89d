#!/usr/bin/env python3
"""Loads the plug-in bundle into Ardour 7 headlessly and checks it end to end.

  run_ardour_test.py --work DIR [--bundle PATH.vst3] [--keep]

1. Copies the bundle into an isolated Ardour set-up (its own configuration,
   cache and registry segment, see ardourhost.py) and runs Ardour's VST 3
   scanner on it.
2. Creates a session (Dummy backend) with the plug-in on a mono and a stereo
   track, Trim and Sustained target changed, plus a reference track of each
   width without the plug-in and a recording track fed by each of the four.
3. Puts generated sine regions on the four tracks by editing the session file.
4. Records every track's output in real time, checks the files (length,
   finite samples) and that each plug-in track differs from its reference by
   exactly its Trim, and saves.
5. Reloads the session: the parameters, the saved plug-in state and the gain
   in a second recording must come back unchanged.

Without --bundle the same session runs with no plug-in (checks the harness:
every track must then equal its reference). Prints "ARDOUR-TEST-PASS" and
exits 0 on success; any failure prints "ARDOUR-TEST-FAIL: reason", exit 1;
exit 77 when Ardour is not installed.
"""
import argparse
import glob
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ardourhost  # noqa: E402
import sessionxml  # noqa: E402
import wavfile  # noqa: E402
from ardourhost import Failure, check  # noqa: E402

RATE = 48000
SECONDS = 2.0
NPARAMS = 5
# Parameter changes in the parameters' own units (Ardour's controls take
# plain values): Trim (index 0, dB) and Sustained target (index 1, dB).
TRIM = {"Mono": 6.0, "Stereo": -9.0}
SUSTAINED = -12.0
CHANGES = {name: {0: trim, 1: SUSTAINED} for name, trim in TRIM.items()}
TOLERANCE_DB = 0.05
# A measurement planted in the stereo plug-in's saved state before the first
# load: sustained material at -30 dB RMS, -6 dBFS peak. With the Sustained
# target at -12 dB it stages min(-12 + 30, -1 + 6) = +5 dB (held by the
# ceiling) on top of Trim, and it must survive a save and reload.
PLANTED = {"Stereo": (-30.0, -6.0, "Ardour stereo")}
STAGED_DB = {"Mono": 0.0, "Stereo": 5.0}


TRACKS = "Mono:1:plugin,MonoRef:1,Stereo:2:plugin,StereoRef:2"


def parse_params(out):
    res = {}
    for line in out.splitlines():
        m = re.match(r"^PARAMS (\S+) (.*)$", line)
        if m:
            res[m.group(1)] = {int(k): float(v) for k, v in (kv.split("=") for kv in m.group(2).split())}
    return res


def check_gains(files, with_plugin, label):
    for track, nch in (("Mono", 2), ("Stereo", 2)):
        for c in range(nch):
            check((track, c) in files and (track + "Ref", c) in files,
                  "%s: recording of %s channel %d missing (have %s)" % (label, track, c, sorted(files)))
            diff = (ardourhost.level_db(files[(track, c)], RATE, SECONDS)
                    - ardourhost.level_db(files[(track + "Ref", c)], RATE, SECONDS))
            want = TRIM[track] + STAGED_DB[track] if with_plugin else 0.0
            print("%s: %s channel %d: %+.3f dB against the reference (want %+.1f)" % (label, track, c, diff, want))
            check(abs(diff - want) < TOLERANCE_DB, "%s: %s channel %d gain %+.3f dB, want %+.1f dB"
                  % (label, track, c, diff, want))


def check_chunk(track, states):
    """Our component state inside Ardour's saved chunk: the 168-byte chunk
    plus the bypass word, holding the parameters set."""
    st = states.get(track)
    check(st is not None, "%s: no VST 3 processor saved" % track)
    b = st.get("Comp")
    check(b is not None, "%s: saved plug-in state has no component part (%s)" % (track, sorted(st)))
    check(len(b) == 172 and b[:4] == b"SLVL" and b[48:52] == b"SLVL",
          "%s: component state is %d bytes starting %r, want 172 with the chunk markers" % (track, len(b), b[:4]))
    trim, sustained = struct.unpack_from("<dd", b, 8)
    check(abs(trim - TRIM[track]) < 1e-9 and abs(sustained - SUSTAINED) < 1e-9,
          "%s: saved Trim %g, Sustained target %g" % (track, trim, sustained))
    check(struct.unpack_from("<I", b, 168)[0] == 0, "%s: saved bypass word is not 0" % track)
    if track in PLANTED:
        rms, peak, name = PLANTED[track]
        valid, heard, got_rms, got_peak = struct.unpack_from("<Iiff", b, 72)
        got_name = b[124:164].split(b"\0")[0].decode("utf-8")
        check(valid == 1 and heard == 2 and got_rms == rms and got_peak == peak and got_name == name,
              "%s: planted result did not come back: valid %d heard %d rms %g peak %g name %r"
              % (track, valid, heard, got_rms, got_peak, got_name))
    check(st["ports"].get(0) == TRIM[track] and st["ports"].get(1) == SUSTAINED,
          "%s: saved port values %s" % (track, st["ports"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--bundle")
    ap.add_argument("--keep", action="store_true")
    a = ap.parse_args()
    if not ardourhost.ardour_installed():
        print("ARDOUR-TEST-SKIP: Ardour 7 is not installed (scripts/install-deps.sh --tests)")
        return 77

    host = ardourhost.Host(a.work, ardourhost.segment_name("ardour_host"))
    try:
        run_session(host, a.bundle)
    finally:
        host.remove_segment()
    if not a.keep:
        shutil.rmtree(host.work, ignore_errors=True)
    print("ARDOUR-TEST-PASS")
    return 0


def run_session(host, bundle):
    work = host.work
    plugin = host.install_bundle(bundle) if bundle else "-"
    sdir, sname = os.path.join(work, "session"), "lil"
    args = [sdir, sname, plugin, TRACKS]
    if plugin != "-":
        args += ["%s:%d=%.17g" % (t, i, v) for t in CHANGES for i, v in CHANGES[t].items()]
    out = host.lua("session_create.lua", args, "SESSION-CREATE-OK")
    if plugin != "-":
        check(out.count("PLUGIN ") == 2, "plug-in not on both tracks")
    print("session created")

    sess = sessionxml.Session(sdir, sname)
    mono = os.path.join(work, "tone_mono.wav")
    left, right = os.path.join(work, "tone_L.wav"), os.path.join(work, "tone_R.wav")
    wavfile.write_float(mono, RATE, wavfile.sine(RATE, SECONDS, 440.0, -12.0))
    wavfile.write_float(left, RATE, wavfile.sine(RATE, SECONDS, 330.0, -12.0))
    wavfile.write_float(right, RATE, wavfile.sine(RATE, SECONDS, 550.0, -20.0))
    frames = int(RATE * SECONDS)
    for t in ("Mono", "MonoRef"):
        sess.add_region(t, [mono], frames)
    for t in ("Stereo", "StereoRef"):
        sess.add_region(t, [left, right], frames)
    sess.save()
    audio_dir = sess.audio_dir()
    if plugin != "-":
        for track, (rms, peak, name) in PLANTED.items():
            comp = sessionxml.plugin_states(sess.path)[track]["Comp"]
            check(len(comp) == 172, "%s: fresh component state is %d bytes" % (track, len(comp)))
            rec = bytearray(comp)
            struct.pack_into("<Iiffff", rec, 72, 1, 2, rms, peak, 0.5, 6.0)
            rec[124:164] = name.encode("utf-8").ljust(40, b"\0")
            sessionxml.replace_component_state(sess.path, track, bytes(rec))

    results = []
    for label in ("first run", "after reload"):
        before = set(glob.glob(os.path.join(audio_dir, "*.wav")))
        out = host.lua("session_record.lua", [sdir, sname, SECONDS + 0.6, NPARAMS], "SESSION-RECORD-OK")
        params = parse_params(out)
        files = ardourhost.recorded(audio_dir, before)
        check_gains(files, plugin != "-", label)
        if plugin != "-":
            # The instances met in this run's own registry segment, not the
            # machine's.
            check(host.segment_exists(), "no registry segment %s after the session ran" % host.segment)
        states = sessionxml.plugin_states(sess.path)
        results.append((params, states))
        if plugin != "-":
            for track in TRIM:
                check(track in params, "%s: no parameters reported for %s" % (label, track))
                for idx, v in CHANGES[track].items():
                    check(abs(params[track][idx] - v) < 1e-6, "%s: %s parameter %d is %g, want %g"
                          % (label, track, idx, params[track][idx], v))
                check_chunk(track, states)
        print("%s: recordings and parameters checked" % label)

    if plugin != "-":
        check(results[0][0] == results[1][0], "parameters differ after reload: %s / %s"
              % (results[0][0], results[1][0]))
        check(results[0][1] == results[1][1], "saved plug-in state differs after reload")
        print("reload: parameters and saved state unchanged")


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("ARDOUR-TEST-FAIL: %s" % e)
        sys.exit(1)
