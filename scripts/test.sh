#!/usr/bin/env bash
# Runs every test from a fresh Debian 12 machine: installs what is missing,
# builds with warnings as errors, runs the CTest suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
scripts/build.sh -DLIL_WERROR=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
# The framework, instance and registry under sanitizers, and the state reader fuzzed.
scripts/test-sanitized.sh
