#!/usr/bin/env bash
# `levelsinline stage` over a folder of 40 generated stereo 48 kHz stems of
# 3 minutes each (20 drum loops, 20 held pads, at different levels), against
# what a user would otherwise run: `sox FILE -n stats` over the same files one
# after another. Wall time, fastest of three interleaved runs; the ratios come
# from the same run. Also: the speed-up from one worker thread to two, seconds
# of audio staged per second, and the largest resident memory of a batch of 10
# and of 40 files (it stays flat: each file is streamed).
#   bench/stage_throughput.sh [BUILD_DIR]     (needs sox: install-deps --tests)
set -euo pipefail
build="${1:-build}"
tool="$(cd "$build" && pwd)/tools/levelsinline"
command -v sox >/dev/null || { echo "stage_throughput: needs sox (scripts/install-deps.sh --tests)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$tool" demo "$work/demo" >/dev/null
mkdir -p "$work/stems" "$work/ten"
for i in $(seq 1 20); do
  vol=$(awk "BEGIN { print 0.25 + 0.035 * $i }")
  sox "$work/demo/drums.wav" "$work/stems/drums$i.wav" repeat 22 trim 0 180 vol "$vol"
  sox "$work/demo/tone.wav" -c 2 "$work/stems/pad$i.wav" repeat 22 trim 0 180 vol "$vol"
done
cp "$work"/stems/drums{1..5}.wav "$work"/stems/pad{1..5}.wav "$work/ten/"
audio=$((40 * 180))

ms() { local s; s=$(date +%s%N); "$@" >/dev/null 2>&1; echo $(( ($(date +%s%N) - s) / 1000000 )); }
sox_all() { for f in "$work"/stems/*.wav; do sox "$f" -n stats; done; }
best_sox=0 best_one=0 best_two=0
for run in 1 2 3; do
  t=$(ms sox_all); { [ "$best_sox" = 0 ] || [ "$t" -lt "$best_sox" ]; } && best_sox=$t
  t=$(ms "$tool" stage "$work/stems" --jobs 1); { [ "$best_one" = 0 ] || [ "$t" -lt "$best_one" ]; } && best_one=$t
  t=$(ms "$tool" stage "$work/stems" --jobs 2); { [ "$best_two" = 0 ] || [ "$t" -lt "$best_two" ]; } && best_two=$t
done
rss() { /usr/bin/time -f %M "$tool" stage "$@" 2>&1 >/dev/null | tail -n 1; }
echo "40 stems, 2 hours of stereo 48 kHz audio"
echo "  sox -n stats, one after another:  $best_sox ms"
echo "  stage --jobs 1:                   $best_one ms ($(( audio * 1000 / best_one )) s of audio per second)"
echo "  stage --jobs 2:                   $best_two ms ($(( audio * 1000 / best_two )) s of audio per second)"
awk -v s="$best_sox" -v a="$best_two" -v b="$best_one" 'BEGIN {
  printf "  stage (2 jobs) / sox:  %.2fx  (target <= 0.5x) %s\n", a / s, a / s <= 0.5 ? "ok" : "OVER"
  printf "  speed-up 1 -> 2 jobs:  %.2fx\n", b / a }'
echo "  largest resident memory: 10 files $(rss "$work/ten") KiB, 40 files $(rss "$work/stems") KiB"
