#!/usr/bin/env bash
# The framework, the plug-in instance and the registry under ThreadSanitizer
# (audio, idle, run-loop, editor and registry threads at once), the editor's
# tests in a debug build (the thread rules checked), the registry's
# time arithmetic under UndefinedBehaviorSanitizer, and a minute of libFuzzer
# each over the instance's saved-state reader and its registry step. Each has
# a build directory of its own, built from the same library targets as the
# plug-in; run after the main test suite (scripts/test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# ThreadSanitizer, with g++.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIL_SANITIZE=thread -DLIL_BUILD_BENCH=OFF >/dev/null
# clap_bundle_test: the CLAP binding's host calls, timers and editor through
# the built .clap (instrumented too) beside the framework's idle thread.
tsan_tests=(iplug_instance_test plugin_concurrency_test plugin_instance_test shm_thread_tests clap_bundle_test)
cmake --build build-tsan -j"$jobs" --target "${tsan_tests[@]}"
export TSAN_OPTIONS="halt_on_error=1"
for t in "${tsan_tests[@]}"; do build-tsan/tests/"$t"; done

# The thread rules of a debug build over the editor's tests (the panel state
# and events under the UI lock); no sanitizer there, as the GL driver runs
# threads of its own.
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DLIL_BUILD_BENCH=OFF >/dev/null
cmake --build build-debug -j"$jobs" --target editor_state_test editor_steady_frame_test editor_window_test
ctest --test-dir build-debug -j"$jobs" --output-on-failure -R '^(EditorState|EditorSteadyFrame|EditorWindow)[.]'

# UndefinedBehaviorSanitizer: ages of times read from a segment, at any value.
cmake -S . -B build-ubsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIL_SANITIZE=undefined -DLIL_BUILD_BENCH=OFF >/dev/null
cmake --build build-ubsan -j"$jobs" --target shm_tests
build-ubsan/tests/shm_tests --gtest_filter='ShmBeats.*'

# libFuzzer with clang and AddressSanitizer, seeded from the committed corpus
# (copied, so new inputs stay out of the tree).
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIL_FUZZ=ON \
  -DLIL_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target plugin_state_fuzz plugin_remote_fuzz
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in plugin_state plugin_remote; do
  mkdir -p "$work/$target"
  cp tests/fuzz/corpus/"$target"/* "$work/$target"/
  build-fuzz/tests/"$target"_fuzz -max_total_time=60 -timeout=10 -print_final_stats=1 "$work/$target" 2>&1 | tail -n 12
done
