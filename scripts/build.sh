#!/usr/bin/env bash
# Configures and builds the project (Release) into build/.
#   scripts/build.sh [CMAKE_ARGS...] [--target TARGET...]
# Arguments before --target go to the CMake configure step (e.g.
# -DLIL_WERROR=ON); the targets after it are built instead of everything.
# The configure step's output is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
configure=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--target" ]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring failed (CMake's output above)" >&2
  exit 1
fi
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build build -j"$(nproc)" --target "${targets[@]}"
else
  cmake --build build -j"$(nproc)"
fi
