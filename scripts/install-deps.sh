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
  # Integrated loudness (EBU R128) beside the capture's RMS in analyze and stage.
  libebur128-dev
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
    # The CLAP plug-in's real host: Qtractor on JACK's dummy driver (the
    # test drives the transport and records with JACK's example clients,
    # and builds the sequencer stand-in with gcc).
    qtractor jackd2 gcc
    # The fuzz targets' compiler (its libFuzzer is added below, for the
    # version of clang installed).
    clang
    # analyze's reference implementation, and real recordings to run it on.
    python3-numpy python3-soundfile alsa-utils sound-theme-freedesktop
    # The editor's windowed tests: an X server of their own, window queries,
    # input and screenshots.
    xvfb xdotool x11-utils x11-xserver-utils imagemagick
    # Third-party VST 3 effects our host and tools are tested with.
    zam-plugins
    # The generic level tool stage is compared with (bench/stage_throughput.sh).
    sox
  )
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
updated=""

# Installs those of the given packages that are missing.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ -z "$updated" ]; then
    $sudo apt-get update -qq
    updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${want[@]}"

if [ "${1:-}" = "--tests" ]; then
  # libFuzzer (compiler-rt) for the saved-state fuzz target, of the same
  # major version as the clang the fuzz build runs.
  major="$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)"
  if [ -z "$major" ]; then
    echo "install-deps: cannot tell the version of clang ($(command -v clang))" >&2
    exit 1
  fi
  install_missing "libclang-rt-$major-dev"
fi
