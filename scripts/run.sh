#!/usr/bin/env bash
# The main job from a fresh Debian 12 machine: installs what is missing,
# builds, and analyses two generated demo recordings (drum-like hits and a
# held tone) so both decisions show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what this job uses: the bundles and the tool (scripts/test.sh builds
# the tests and benchmarks).
scripts/build.sh --target levelsinline_vst3 levelsinline_clap levelsinline

# The plug-in where VST 3 hosts look first (~/.vst3) and where CLAP hosts
# look (~/.clap), the tool where the user's shell finds it (~/.local/bin).
scripts/install.sh

# The demo recordings go to out/demo (git-ignored); each analysis prints the
# decision a capture of that material makes.
mkdir -p out
build/tools/levelsinline demo out/demo >/dev/null
for f in out/demo/drums.wav out/demo/tone.wav; do
  echo
  build/tools/levelsinline analyze "$f"
done

# The two recordings staged as a batch, with a picture of each capture and
# one of the batch (out/plots/drums.png, tone.png and overview.png).
mkdir -p out/plots
echo
build/tools/levelsinline stage out/demo --plots out/plots

# The panel of a freshly inserted instance, drawn offscreen (no window or X
# server needed) into out/panel-default.png.
build/tools/levelsinline panel-png tests/panel_ref/default.json out/panel-default.png
echo
echo "panel drawn into out/panel-default.png"
