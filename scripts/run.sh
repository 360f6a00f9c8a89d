#!/usr/bin/env bash
# The main job from a fresh Debian 12 machine: installs what is missing,
# builds, and analyses two generated demo recordings (drum-like hits and a
# held tone) so both decisions show.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
