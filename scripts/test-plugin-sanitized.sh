#!/usr/bin/env bash
# The plug-in instance under ThreadSanitizer (audio, idle and editor threads at
# once) and a minute of libFuzzer over its saved-state reader. Each has a build
# directory of its own; run after the main test suite (scripts/test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# ThreadSanitizer: the instance tests with g++.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIL_SANITIZE=thread \
  -DLIL_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=thread -Wno-tsan" "-DCMAKE_C_FLAGS=-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target plugin_concurrency_test plugin_instance_test
export TSAN_OPTIONS="halt_on_error=1"
build-tsan/tests/plugin_concurrency_test
build-tsan/tests/plugin_instance_test

# libFuzzer with clang and AddressSanitizer, seeded from the committed corpus
# (copied, so new inputs stay out of the tree).
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIL_FUZZ=ON \
  -DLIL_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=address,fuzzer-no-link" \
  "-DCMAKE_C_FLAGS=-fsanitize=address,fuzzer-no-link" >/dev/null
cmake --build build-fuzz -j"$jobs" --target plugin_state_fuzz
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/plugin_state/* "$corpus"/
build-fuzz/tests/plugin_state_fuzz -max_total_time=60 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
