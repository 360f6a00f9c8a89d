"""Edits and reads an Ardour 7 session file (NAME.ardour) for the test.

Headless Lua in this Ardour version cannot import audio, so a region is put
on a track's playlist by writing what an import would: one Source per mono
file in interchange/<session folder>/audiofiles, a whole-file Region, a
playlist Region and the session range. Times are superclock values:
282240000 ticks per second.
"""
import base64
import os
import shutil
import xml.etree.ElementTree as ET

SUPERCLOCK = 282240000

_REGION_ATTRS = [
    ("muted", "0"), ("opaque", "1"), ("locked", "0"), ("video-locked", "0"),
    ("automatic", "1"), ("whole-file", "1"), ("import", "0"), ("external", "0"),
    ("sync-marked", "0"), ("left-of-split", "0"), ("right-of-split", "0"),
    ("hidden", "0"), ("position-locked", "0"), ("valid-transients", "0"),
    ("start", "a0"), ("length", None), ("sync-position", "a0"),
    ("ancestral-start", "a0"), ("ancestral-length", "a0@a0"), ("stretch", "1"),
    ("shift", "1"), ("layering-index", "0"), ("tags", ""), ("contents", "0"),
    ("envelope-active", "0"), ("default-fade-in", "0"), ("default-fade-out", "0"),
    ("fade-in-active", "0"), ("fade-out-active", "0"), ("scale-amplitude", "1"),
]


class Session:
    def __init__(self, folder, name):
        self.folder = folder
        self.path = os.path.join(folder, name + ".ardour")
        self.tree = ET.parse(self.path)
        self.root = self.tree.getroot()
        self.rate = int(self.root.get("sample-rate"))
        self.next_id = int(self.root.get("id-counter")) + 1000

    def _id(self):
        self.next_id += 1
        return str(self.next_id)

    def _child(self, tag):
        e = self.root.find(tag)
        if e is None:
            e = ET.SubElement(self.root, tag)
        return e

    def audio_dir(self):
        return os.path.join(self.folder, "interchange", os.path.basename(self.folder), "audiofiles")

    def add_region(self, track, wav_paths, frames):
        """Places the mono WAV files (one per channel) at time 0 on TRACK's playlist."""
        playlist = None
        for p in self.root.iter("Playlist"):
            if p.get("name") == track and p.get("type") == "audio":
                playlist = p
        if playlist is None:
            raise ValueError("no playlist for track " + track)
        ids = []
        for path in wav_paths:
            base = os.path.basename(path)
            shutil.copyfile(path, os.path.join(self.audio_dir(), base))
            sid = self._id()
            ET.SubElement(self._child("Sources"), "Source", {
                "name": base, "type": "audio", "flags": "", "id": sid,
                "captured-for": "", "channel": "0", "origin": "", "gain": "1"})
            ids.append(sid)
        length = "a%d@a0" % (frames * (SUPERCLOCK // self.rate))
        stem = os.path.splitext(os.path.basename(wav_paths[0]))[0]

        def region(name, rid, whole):
            attrs = {"name": name}
            for k, v in _REGION_ATTRS:
                attrs[k] = length if k == "length" else v
            attrs["whole-file"] = "1" if whole else "0"
            attrs["automatic"] = "1" if whole else "0"
            attrs["id"] = rid
            attrs["type"] = "audio"
            attrs["first-edit"] = "nothing"
            for i, sid in enumerate(ids):
                attrs["source-%d" % i] = sid
                attrs["master-source-%d" % i] = sid
            attrs["channels"] = str(len(ids))
            return attrs

        ET.SubElement(self._child("Regions"), "Region", region(stem, self._id(), True))
        ET.SubElement(playlist, "Region", region(stem + ".1", self._id(), False))
        self._extend_session_range(frames)

    def _extend_session_range(self, frames):
        end = frames * (SUPERCLOCK // self.rate)
        locs = self._child("Locations")
        for loc in locs.findall("Location"):
            if "IsSessionRange" in loc.get("flags", ""):
                if int(loc.get("end", "a0")[1:]) < end:
                    loc.set("end", "a%d" % end)
                return
        ET.SubElement(locs, "Location", {
            "id": self._id(), "name": "session", "start": "a0", "end": "a%d" % end,
            "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})

    def save(self):
        self.root.set("id-counter", str(self.next_id + 1))
        self.tree.write(self.path, encoding="UTF-8", xml_declaration=True)


def plugin_states(session_path):
    """{track name: [(tag, bytes)]} for the base64 blobs Ardour stores with
    each VST 3 processor (component and controller state)."""
    root = ET.parse(session_path).getroot()
    out = {}
    for route in root.iter("Route"):
        for proc in route.findall("Processor"):
            if proc.get("type") != "vst3":
                continue
            blobs = []
            for e in proc.iter():
                text = (e.text or "").strip()
                if e is proc or not text:
                    continue
                try:
                    blobs.append((e.tag, base64.b64decode(text, validate=True)))
                except ValueError:
                    continue
            out[route.get("name")] = blobs
    return out
