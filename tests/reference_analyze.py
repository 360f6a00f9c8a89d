#!/usr/bin/python3
"""An independent implementation of the capture rules, for checking
`levelsinline analyze --json` on recordings.

Reads the file, cuts the stream of good frames (frames with a non-finite
sample are skipped) into 10 ms blocks, keeps the blocks above -70 dB, repeats
the file with --loop until enough sound was heard, then classifies and stages.
Prints the same JSON object as the tool. Levels go through math.log10, the C
library's logarithm, and block powers are rounded to float32 as the meter
stores them, so the numbers can agree exactly.

usage: reference_analyze.py FILE [--seconds S] [--sustained DB]
       [--percussive DB] [--ceiling DB] [--mode auto|percussive|sustained]
       [--block FRAMES] [--loop]
"""
import argparse
import json
import math
import sys

import numpy as np
import soundfile

PERCUSSIVE, SUSTAINED = 1, 2


def level(v):
    return 10 * math.log10(max(1e-20, v))


def blocks_from_file(data, block_len, needed, loop):
    """Kept block powers (float32 values as Python floats) and their peak."""
    nch = data.shape[1]
    squares = np.zeros(data.shape[0])
    for c in range(nch):
        squares = squares + data[:, c] * data[:, c]
    good = np.isfinite(squares)
    weighted = squares[good] * (1.0 / nch) if nch > 1 else squares[good]
    peaks = np.max(np.abs(data[good]), axis=1)
    total = weighted.shape[0]
    kept, peak = [], 0.0
    if total == 0:
        return kept, peak, False
    # Block b covers good frames [b*L, (b+1)*L) of the file repeated end to end.
    # Without --loop only whole blocks inside one pass exist.
    limit_blocks = total // block_len if not loop else None
    seen = {}
    b = 0
    while True:
        if limit_blocks is not None and b >= limit_blocks:
            return kept, peak, False
        start = b * block_len
        idx = np.arange(start, start + block_len) % total
        # Summed one frame after the other, as the meter does.
        ms = float(np.add.accumulate(weighted[idx])[-1]) / block_len
        if level(ms) > -70:
            kept.append(float(np.float32(ms)))
            peak = max(peak, float(np.max(peaks[idx])))
            if len(kept) >= needed:
                return kept, peak, True
        b += 1
        if loop:
            # The state at a block boundary is its offset into the file; a
            # repeated offset with nothing kept since means it never completes.
            off = (b * block_len) % total
            if off in seen and seen[off] == len(kept):
                return kept, peak, False
            seen[off] = len(kept)


def stage(rms, peak_db, mode, s):
    target = s.percussive if mode == PERCUSSIVE else s.sustained
    gain = target - rms
    limit = s.ceiling - peak_db
    held = gain > limit
    if held:
        gain = limit
    gain = min(36.0, max(-36.0, gain))
    return target, gain, held


def analyze(values, peak, s):
    n = len(values)
    zero = dict(valid=False, rmsDb=0.0, peakDb=0.0, crestDb=0.0, density=0.0,
                spreadDb=0.0, heard=0, stagedAs=0, targetDb=0.0, gainDb=0.0,
                peakHeld=False, closeCall=False)
    if n < 20:
        return zero
    levels = [level(v) for v in values]
    max_db = max([-1e9] + levels)
    gate, floor = max_db - 35, max_db - 50
    kept, total = [], 0.0
    j = 0
    while j < n:
        if levels[j] >= gate:
            kept.append(levels[j])
            total += values[j]
            j += 1
            continue
        r = j
        while r < n and levels[r] < gate:
            r += 1
        if r - j <= 20:
            for q in range(j, r):
                kept.append(max(floor, levels[q]))
                total += values[q]
        j = r
    k = len(kept)
    if k < 20:
        return zero
    ordered = sorted(kept)

    def pct(p):
        x = p * (k - 1)
        i = math.floor(x + 0.5)  # halves away from zero (x is never negative)
        return ordered[min(max(i, 0), k - 1)]

    p95, p90, p30 = pct(0.95), pct(0.90), pct(0.30)
    density = sum(1 for l in kept if l > p95 - 6) / k
    spread = p90 - p30
    mean = total / k
    rms = -200.0 if mean < 1e-20 else 10 * math.log10(mean)
    peak_db = 20 * math.log10(max(1e-10, peak))
    heard = PERCUSSIVE if density < 0.5 and spread > 10 else SUSTAINED
    staged = s.mode if s.mode in (PERCUSSIVE, SUSTAINED) else heard
    target, gain, held = stage(rms, peak_db, staged, s)
    a = (0.5 - density) / 0.1
    b = (spread - 10) * 0.5
    if a > 0 and b > 0:
        distance = min(a, b)
    else:
        distance = -a if a <= b else -b
    return dict(valid=True, rmsDb=rms, peakDb=peak_db, crestDb=peak_db - rms,
                density=density, spreadDb=spread, heard=heard, stagedAs=staged,
                targetDb=target, gainDb=gain, peakHeld=held, closeCall=distance < 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--seconds", type=float, default=4)
    ap.add_argument("--sustained", type=float, default=-18)
    ap.add_argument("--percussive", type=float, default=-25)
    ap.add_argument("--ceiling", type=float, default=-1)
    ap.add_argument("--mode", choices=["auto", "percussive", "sustained"], default="auto")
    ap.add_argument("--loop", action="store_true")
    # Accepted for the same command lines as the tool: how the host cuts its
    # buffers does not change what is measured.
    ap.add_argument("--block", type=int, default=512)
    s = ap.parse_args()
    s.mode = {"auto": 0, "percussive": PERCUSSIVE, "sustained": SUSTAINED}[s.mode]

    data, rate = soundfile.read(s.file, dtype="float64", always_2d=True)
    block_len = max(1, math.floor(0.01 * rate + 0.5)) if rate > 0 else 480
    needed = min(1001, max(50, math.floor(s.seconds / 0.01 + 0.5)))
    values, peak, completed = blocks_from_file(data, block_len, needed, s.loop)
    result = analyze(values, peak, s) if completed else analyze([], 0, s)
    out = {"file": s.file, "sampleRate": rate, "channels": data.shape[1],
           "completed": completed, "blocksKept": len(values), "blocksNeeded": needed}
    out.update(result)
    json.dump(out, sys.stdout)
    print()


if __name__ == "__main__":
    main()
