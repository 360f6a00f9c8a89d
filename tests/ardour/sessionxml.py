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


def show_plugin_windows(session_path, windows, out_path=None):
    """Marks plug-in windows visible in the session file, so that Ardour's GUI
    opens them when the session loads: WINDOWS is [(route id, processor id,
    x, y)]. Writes OUT_PATH (default: the session file itself)."""
    tree = ET.parse(session_path)
    extra = tree.getroot().find("Extra")
    if extra is None:
        extra = ET.SubElement(tree.getroot(), "Extra")
    ui = extra.find("UI")
    if ui is None:
        ui = ET.SubElement(extra, "UI")
    for route, proc, x, y in windows:
        ET.SubElement(ui, "Window", {"name": "P-%s-%s" % (route, proc), "visible": "1", "x-off": str(x),
                                     "y-off": str(y), "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
    tree.write(out_path or session_path, xml_declaration=True, encoding="UTF-8")


def _preset_entries(blob):
    """Splits Ardour's VST 3 preset container ('VST3', version, class ID in
    hex, offset of the chunk list, the data, then 'List' with (id, offset,
    size) entries) into {id: bytes}; None if it is not one."""
    import struct
    if len(blob) < 48 or blob[:4] != b"VST3":
        return None
    (list_at,) = struct.unpack_from("<q", blob, 40)
    if list_at < 48 or list_at + 8 > len(blob) or blob[list_at:list_at + 4] != b"List":
        return None
    (count,) = struct.unpack_from("<i", blob, list_at + 4)
    out = {}
    for i in range(count):
        at = list_at + 8 + i * 20
        if at + 20 > len(blob):
            return None
        cid = blob[at:at + 4].decode("latin-1")
        off, size = struct.unpack_from("<qq", blob, at + 4)
        if off < 0 or size < 0 or off + size > len(blob):
            return None
        out[cid] = blob[off:off + size]
    return out


def plugin_states(session_path):
    """{track name: {"ports": {id: value}, "Comp": bytes, "Cont": bytes}} for
    every VST 3 processor: the port values and the component and controller
    states Ardour saved."""
    root = ET.parse(session_path).getroot()
    out = {}
    for route in root.iter("Route"):
        for proc in route.findall("Processor"):
            if proc.get("type") != "vst3":
                continue
            v = proc.find("vst3")
            st = {"ports": {}}
            if v is not None:
                for port in v.findall("Port"):
                    st["ports"][int(port.get("id"))] = float(port.get("value"))
                chunk = v.find("chunk")
                if chunk is not None and chunk.text:
                    entries = _preset_entries(base64.b64decode(chunk.text.strip())) or {}
                    st.update(entries)
            out[route.get("name")] = st
    return out


def _preset_build(head, entries):
    """The inverse of _preset_entries: HEAD is the 40-byte 'VST3' + version +
    class ID prefix, ENTRIES an ordered list of (id, bytes)."""
    import struct
    data, table = b"", b""
    for cid, blob in entries:
        table += cid.encode("latin-1") + struct.pack("<qq", 48 + len(data), len(blob))
        data += blob
    return head + struct.pack("<q", 48 + len(data)) + data + b"List" + struct.pack("<i", len(entries)) + table


def replace_component_state(session_path, track, new_state):
    """Replaces the component state Ardour saved for the VST 3 plug-in on TRACK."""
    import struct
    tree = ET.parse(session_path)
    for route in tree.getroot().iter("Route"):
        if route.get("name") != track:
            continue
        for proc in route.findall("Processor"):
            v = proc.find("vst3") if proc.get("type") == "vst3" else None
            chunk = v.find("chunk") if v is not None else None
            if chunk is None or not chunk.text:
                continue
            blob = base64.b64decode(chunk.text.strip())
            entries = _preset_entries(blob)
            if entries is None or "Comp" not in entries:
                raise ValueError("unexpected plug-in chunk on " + track)
            (list_at,) = struct.unpack_from("<q", blob, 40)
            (count,) = struct.unpack_from("<i", blob, list_at + 4)
            order = [blob[list_at + 8 + i * 20:list_at + 12 + i * 20].decode("latin-1") for i in range(count)]
            rebuilt = _preset_build(blob[:40], [(c, new_state if c == "Comp" else entries[c]) for c in order])
            chunk.text = base64.b64encode(rebuilt).decode("ascii")
            tree.write(session_path, encoding="UTF-8", xml_declaration=True)
            return
    raise ValueError("no VST 3 plug-in chunk on " + track)
