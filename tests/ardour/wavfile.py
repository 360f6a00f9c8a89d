"""Minimal WAV reading and writing for the Ardour test (standard library only).

Writes 32-bit float files; reads PCM 16/24/32 and float 32/64, plain or
WAVE_FORMAT_EXTENSIBLE, RIFF or RF64, skipping chunks it does not know.
"""
import array
import math
import struct

_PCM, _FLOAT, _EXT = 1, 3, 0xFFFE


def write_float(path, rate, samples):
    write_float_channels(path, rate, [samples])


def write_float_channels(path, rate, chans):
    """Writes CHANS (lists of equal length) as one 32-bit float file."""
    nch = len(chans)
    flat = chans[0] if nch == 1 else [v for frame in zip(*chans) for v in frame]
    a = array.array("f", flat)
    if a.itemsize != 4 or struct.pack("=I", 1) != struct.pack("<I", 1):
        raise ValueError("needs a little-endian machine with 4-byte floats")
    data = a.tobytes()
    fmt = struct.pack("<HHIIHH", _FLOAT, nch, rate, rate * 4 * nch, 4 * nch, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read(path):
    """Returns (rate, channels) with channels a list of lists of floats."""
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) < 12 or raw[:4] not in (b"RIFF", b"RF64") or raw[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    pos, fmt, data, ds64_data = 12, None, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        body = pos + 8
        if cid == b"ds64":
            ds64_data = struct.unpack_from("<Q", raw, body + 8)[0]
        elif cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", raw, body)
            if fmt[0] == _EXT:
                sub = struct.unpack_from("<H", raw, body + 24)[0]
                fmt = (sub,) + fmt[1:]
        elif cid == b"data":
            if size == 0xFFFFFFFF and ds64_data is not None:
                size = ds64_data
            data = raw[body:body + size]
        pos = body + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError("%s: no fmt or data chunk" % path)
    tag, nch, rate, _, _, bits = fmt
    width = bits // 8
    n = len(data) // (width * nch)
    if tag == _FLOAT and bits == 32:
        flat = struct.unpack_from("<%df" % (n * nch), data)
    elif tag == _FLOAT and bits == 64:
        flat = struct.unpack_from("<%dd" % (n * nch), data)
    elif tag == _PCM and bits == 16:
        flat = [v / 32768.0 for v in struct.unpack_from("<%dh" % (n * nch), data)]
    elif tag == _PCM and bits == 32:
        flat = [v / 2147483648.0 for v in struct.unpack_from("<%di" % (n * nch), data)]
    elif tag == _PCM and bits == 24:
        flat = []
        for i in range(n * nch):
            b = data[i * 3:i * 3 + 3]
            flat.append(int.from_bytes(b, "little", signed=True) / 8388608.0)
    else:
        raise ValueError("%s: unsupported format tag %d, %d bits" % (path, tag, bits))
    return rate, [list(flat[c::nch]) for c in range(nch)]


def sine(rate, seconds, freq, db):
    amp = 10.0 ** (db / 20.0)
    return [amp * math.sin(2.0 * math.pi * freq * i / rate) for i in range(int(rate * seconds))]


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(v * v for v in samples) / len(samples))
