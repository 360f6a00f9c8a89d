"""Qtractor 0.9.31 as a CLAP host for the tests, headless and isolated.

A run has its own X server (Xvfb), its own JACK server (dummy driver, a
name of its own), its own HOME and Qtractor config, and the sequencer
stand-in (seq_standin.c, built here with gcc) preloaded, since this machine
has no ALSA sequencer and Qtractor's engine does not start without one.
Sessions are written by hand (session_xml). Standard library only.
"""
import base64
import os
import shutil
import signal
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "ardour"))
import wavfile  # noqa: E402,F401  (re-exported for the tests)
sys.path.insert(0, os.path.join(HERE, ".."))
# One failure type for the windowed tests' helpers and these (re-exported).
from x11_helpers import Failure, check, wait_until  # noqa: E402,F401

RATE = 48000
PERIOD = 1024


def missing_programs():
    return [p for p in ("qtractor", "jackd", "jack_rec", "jack_transport", "jack_lsp", "Xvfb", "gcc")
            if shutil.which(p) is None]


def state_blob(raw):
    """The config value Qtractor stores a CLAP state as: base64 of Qt's
    qCompress (4-byte big-endian length, then zlib)."""
    return base64.b64encode(struct.pack(">I", len(raw)) + zlib.compress(raw)).decode()


def state_from_blob(text):
    data = base64.b64decode("".join(text.split()))
    n = struct.unpack(">I", data[:4])[0]
    raw = zlib.decompress(data[4:])
    check(len(raw) == n, "a state blob of %d bytes says %d" % (len(raw), n))
    return raw


def _x(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def session_xml(name, directory, tracks):
    """A session. TRACKS: [(track name, [(wav path, start frame, frames)],
    [(clap path, state bytes or None)])]; stereo audio tracks on Master."""
    files = sorted({c[0] for _, clips, _ in tracks for c in clips})
    out = ['<!DOCTYPE qtractorSession>',
           '<session name="%s" version="Qtractor 0.9.31">' % _x(name),
           ' <properties><directory>%s</directory><sample-rate>%d</sample-rate><tempo>120</tempo>'
           '<ticks-per-beat>960</ticks-per-beat><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor>'
           '</properties>' % (_x(directory), RATE),
           ' <files><audio-list>']
    out += ['  <file name="%s">%s</file>' % (_x(os.path.basename(f)), _x(f)) for f in files]
    out.append(' </audio-list></files>')
    out.append(' <tracks>')
    for tname, clips, plugins in tracks:
        out.append('  <track name="%s" type="audio">' % _x(tname))
        out.append('   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>')
        out.append('   <clips>')
        for i, (path, start, frames) in enumerate(clips):
            cname = "%s_%d" % (tname, i)
            out.append('    <clip name="%s"><properties><name>%s</name><start>%d</start><offset>0</offset>'
                       '<length>%d</length></properties><audio-clip><filename>%s</filename></audio-clip></clip>'
                       % (_x(cname), _x(cname), start, frames, _x(path)))
        out.append('   </clips>')
        out.append('   <plugins>')
        for path, state in plugins:
            configs = ('<configs><config key="state">%s</config></configs>' % state_blob(state)) if state else ''
            out.append('    <plugin type="CLAP"><filename>%s</filename><index>0</index><label>x</label>'
                       '<activated>1</activated>%s</plugin>' % (_x(path), configs))
        out.append('   </plugins>')
        out.append('  </track>')
    out.append(' </tracks>')
    out.append('</session>')
    return "\n".join(out) + "\n"


class Rig:
    """Xvfb, JACK and Qtractor of one run, each stopped by its own process."""

    def __init__(self, work, segment):
        self.work = work
        self.segment = segment
        self.tag = "lilq%d" % os.getpid()
        self.log = os.path.join(work, "run.log")
        self.procs = {}
        os.makedirs(work, exist_ok=True)
        home = os.path.join(work, "home")
        conf = os.path.join(work, "config", "rncbc.org")
        os.makedirs(home, exist_ok=True)
        os.makedirs(conf, exist_ok=True)
        self.qlog = os.path.join(work, "qtractor-messages.log")
        with open(os.path.join(conf, "Qtractor.conf"), "w") as f:
            f.write("[AutoSave]\nEnabled=false\n\n[Options]\nDisplay\\StdoutCapture=false\n"
                    "Logging\\MessagesLog=true\nLogging\\MessagesLogPath=%s\n" % self.qlog)
        self.env = dict(os.environ)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "JACK_DEFAULT_SERVER": self.tag,
            "JACK_NO_AUDIO_RESERVATION": "1",
            "LEVELSINLINE_SEGMENT": segment,
            "QT_QPA_PLATFORM": "xcb",
        })
        self.env.pop("CLAP_PATH", None)
        self.standin = self._build_standin()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def note(self, text):
        with open(self.log, "a") as f:
            f.write(text.rstrip() + "\n")

    def _build_standin(self):
        out = self.path("seq_standin.so")
        r = subprocess.run(["gcc", "-shared", "-fPIC", "-O2", "-o", out, os.path.join(HERE, "seq_standin.c")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(r.returncode == 0, "building the sequencer stand-in failed:\n%s" % r.stdout)
        return out

    def _spawn(self, key, cmd, env=None):
        f = open(self.path("%s.out" % key), "ab")
        self.note("$ " + " ".join(cmd))
        p = subprocess.Popen(cmd, stdout=f, stderr=subprocess.STDOUT, env=env or self.env, cwd=self.work)
        f.close()
        self.procs[key] = p
        return p

    def start_x(self):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x960x24", "-nolisten", "tcp"],
                             pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        check(display, "Xvfb did not start")
        self.procs["xvfb"] = p
        self.env["DISPLAY"] = ":" + display

    def start_jack(self):
        self._spawn("jackd", ["jackd", "-n", self.tag, "-d", "dummy", "-r", str(RATE), "-p", str(PERIOD)])
        self.wait_for("the JACK server", lambda: self.jack("jack_lsp").returncode == 0, 15)
        self.jack("jack_transport", input="locate 0\nstop\nquit\n")

    def jack(self, *cmd, input=None):
        return subprocess.run(list(cmd), env=self.env, input=input, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=30)

    def ports(self):
        r = self.jack("jack_lsp")
        return r.stdout.split("\n") if r.returncode == 0 else []

    def transport(self, *commands):
        self.jack("jack_transport", input="\n".join(commands) + "\nquit\n")

    def start_qtractor(self, session):
        env = dict(self.env)
        env["LD_PRELOAD"] = self.standin
        self._spawn("qtractor", ["qtractor", session], env)
        self.wait_for("Qtractor's JACK ports", lambda: "Qtractor:Master/out_1" in self.ports(), 40)

    def qtractor_alive(self):
        p = self.procs.get("qtractor")
        if p is None or p.poll() is not None:
            raise Failure("Qtractor is not running (exit %s):\n%s"
                          % (p.returncode if p else "-", self.tail("qtractor")))

    def save(self):
        """Saves the session without a prompt."""
        self.procs["qtractor"].send_signal(signal.SIGUSR1)

    def stop(self, key, timeout=15):
        p = self.procs.pop(key, None)
        if p is None or p.poll() is not None:
            return None
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        return p.returncode

    def stop_all(self):
        for key in ("qtractor", "jackd", "xvfb"):
            self.stop(key)
        for key in list(self.procs):
            self.stop(key)

    def tail(self, key, n=20):
        try:
            with open(self.path("%s.out" % key), errors="replace") as f:
                return "\n".join(f.read().splitlines()[-n:])
        except OSError:
            return ""

    def wait_for(self, what, test, seconds, pause=0.1):
        return wait_until(what, test, seconds, pause)

    def record(self, out, seconds):
        """Records Qtractor's master output for SECONDS (jack_rec, 32-bit
        float would be better, but jack_rec writes integers: 24 bits)."""
        r = subprocess.run(["jack_rec", "-f", out, "-d", str(seconds), "-b", "24",
                            "Qtractor:Master/out_1", "Qtractor:Master/out_2"],
                           env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           timeout=seconds + 30)
        self.note("$ jack_rec %s\n%s" % (out, r.stdout))
        check(r.returncode == 0 and os.path.exists(out), "jack_rec failed: %s" % r.stdout)
