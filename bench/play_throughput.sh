#!/usr/bin/env bash
# How fast `levelsinline play --speed max` pushes audio through an instance:
# 60 s of stereo (the demo's drums, looped) on a test segment, as a multiple
# of real time. Wall time, best of three runs (other load only ever adds time).
#   bench/play_throughput.sh [BUILD_DIR]
set -euo pipefail
build="${1:-build}"
tool="$build/tools/levelsinline"
bundle="$build/LevelsInLine.vst3"
work="$(mktemp -d)"
trap 'rm -rf "$work"; rm -f /dev/shm/lil_bench_play_$$' EXIT
"$tool" demo "$work" >/dev/null
best=0
for run in 1 2 3; do
  start=$(date +%s%N)
  "$tool" play "$bundle" "$work/drums.wav" --loop --for 60 --speed max --segment "lil_bench_play_$$" >/dev/null
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ "$best" = 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "play --speed max: 60 s of stereo audio in $best ms = $(( 60000 / (best > 0 ? best : 1) ))x real time"
