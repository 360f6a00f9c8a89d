#!/usr/bin/env bash
# The main job from a fresh Debian 12 machine: installs what is missing,
# builds, and analyses two generated demo recordings (drum-like hits and a
# held tone) so both decisions show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

# The demo recordings go to out/demo (git-ignored); each analysis prints the
# decision a capture of that material makes.
mkdir -p out
build/tools/levelsinline demo out/demo >/dev/null
for f in out/demo/drums.wav out/demo/tone.wav; do
  echo
  build/tools/levelsinline analyze "$f"
done
