#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Idempotent and
# non-interactive; run as root (or with sudo available).
#   scripts/install-deps.sh           what the build and the tools need
#   scripts/install-deps.sh --tests   also what the test suite needs
set -euo pipefail

# Build and tools.
want=(
  cmake g++ make pkg-config
  libboost-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
  # NanoVG is compiled from dpf-source; panel PNGs render offscreen through
  # EGL on Mesa's surfaceless platform (llvmpipe), PNGs via stb_image_write.
  dpf-source libstb-dev
  libgl-dev libegl-dev libopengl-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  # The editor's window: Pugl (from dpf-source) on X11 with GLX.
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev
)

# Test suite only.
if [ "${1:-}" = "--tests" ]; then
  want+=(
    ardour python3
    # libFuzzer for the saved-state fuzz target.
    clang libclang-rt-14-dev
    # analyze's reference implementation, and real recordings to run it on.
    python3-numpy python3-soundfile alsa-utils sound-theme-freedesktop
    # The editor's windowed tests: an X server of their own, window queries,
    # input and screenshots.
    xvfb xdotool x11-utils x11-xserver-utils imagemagick
    # Third-party VST 3 effects our host and tools are tested with.
    zam-plugins
  )
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
