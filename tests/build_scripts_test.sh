#!/usr/bin/env bash
# The build and install scripts and the bundle's module folder, on small
# projects of the test's own (no compiler needed):
#  - scripts/build.sh shows CMake's output when configuring fails, and builds
#    only the targets named after --target;
#  - scripts/install.sh puts the bundle in ~/.vst3, the CLAP plug-in in
#    ~/.clap and the tool in
#    ~/.local/bin, saying so, and says how to put that folder on PATH;
#  - a bundle's module folder names the target architecture as `uname -m`
#    does (aarch64-linux for an aarch64 build), whatever the build machine.
# Prints BUILD-SCRIPTS-PASS on success.
set -uo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
work="$1"
rm -rf "$work"
mkdir -p "$work/p/scripts"
cp "$src/scripts/build.sh" "$work/p/scripts/"
fail=0

cat >"$work/p/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(x NONE)
message(STATUS "checked the moon phase")
message(FATAL_ERROR "broken on purpose")
CM
if bash "$work/p/scripts/build.sh" >"$work/out.txt" 2>&1; then
  echo "FAIL: a failing configure step passed"; fail=1
fi
for text in "checked the moon phase" "broken on purpose" "configuring failed"; do
  grep -qF "$text" "$work/out.txt" || { echo "FAIL: build.sh hid '$text':"; cat "$work/out.txt"; fail=1; }
done

cat >"$work/p/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(x NONE)
message(STATUS "checked the moon phase")
add_custom_target(wanted ALL COMMAND ${CMAKE_COMMAND} -E echo built-wanted)
add_custom_target(other ALL COMMAND ${CMAKE_COMMAND} -E echo built-other)
CM
if ! bash "$work/p/scripts/build.sh" --target wanted >"$work/out.txt" 2>&1; then
  echo "FAIL: build.sh --target failed:"; cat "$work/out.txt"; fail=1
fi
grep -q built-wanted "$work/out.txt" || { echo "FAIL: the named target was not built"; fail=1; }
grep -q built-other "$work/out.txt" && { echo "FAIL: a target not named was built"; fail=1; }
grep -q "moon phase" "$work/out.txt" && { echo "FAIL: a configure step that worked was shown"; fail=1; }

# install.sh, on a build of fakes, for a user of the test's own: the bundle
# in ~/.vst3 and the CLAP plug-in in ~/.clap (older copies replaced), the tool in ~/.local/bin where a shell
# finds it from any folder, and a word about PATH while it is not there.
mkdir -p "$work/i/scripts" "$work/i/build/LevelsInLine.vst3/Contents" "$work/i/build/tools" "$work/home/.vst3/LevelsInLine.vst3"
cp "$src/scripts/install.sh" "$work/i/scripts/"
touch "$work/i/build/LevelsInLine.vst3/Contents/new" "$work/home/.vst3/LevelsInLine.vst3/old"
mkdir -p "$work/home/.clap"
echo new-clap >"$work/i/build/LevelsInLine.clap"
echo old-clap >"$work/home/.clap/LevelsInLine.clap"
printf '#!/bin/sh\necho levelsinline-ran\n' >"$work/i/build/tools/levelsinline"
HOME="$work/home" PATH=/usr/bin:/bin bash "$work/i/scripts/install.sh" >"$work/out.txt" 2>&1 ||
  { echo "FAIL: install.sh failed:"; cat "$work/out.txt"; fail=1; }
[ -e "$work/home/.vst3/LevelsInLine.vst3/Contents/new" ] && [ ! -e "$work/home/.vst3/LevelsInLine.vst3/old" ] ||
  { echo "FAIL: the bundle was not installed in place of the old one"; fail=1; }
[ "$(cat "$work/home/.clap/LevelsInLine.clap" 2>/dev/null)" = new-clap ] ||
  { echo "FAIL: the CLAP plug-in was not installed in place of the old one"; fail=1; }
grep -qF "installed $work/home/.clap/LevelsInLine.clap" "$work/out.txt" || { echo "FAIL: no word about ~/.clap"; fail=1; }
grep -qF "$work/home/.local/bin is not on your PATH" "$work/out.txt" || { echo "FAIL: no word about PATH"; fail=1; }
got="$(cd / && HOME="$work/home" PATH="$work/home/.local/bin:/usr/bin:/bin" levelsinline 2>&1)"
[ "$got" = levelsinline-ran ] || { echo "FAIL: the installed tool did not run from /: $got"; fail=1; }
HOME="$work/home" PATH="$work/home/.local/bin:/usr/bin:/bin" bash "$work/i/scripts/install.sh" >"$work/out.txt" 2>&1
grep -q PATH "$work/out.txt" && { echo "FAIL: a PATH note with the folder on PATH"; fail=1; }

# The module folder for each target architecture.
mkdir -p "$work/arch"
cat >"$work/arch/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(x NONE)
include("$src/iplug/vst3_bundle.cmake")
message(STATUS "folder=\${IPLUG_VST3_ARCH_FOLDER}")
CM
for pair in aarch64:aarch64-linux x86_64:x86_64-linux AMD64:x86_64-linux arm64:aarch64-linux; do
  rm -rf "$work/arch/b"
  got="$(cmake -S "$work/arch" -B "$work/arch/b" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${pair%%:*}" 2>&1 |
         sed -n 's/^-- folder=//p')"
  [ "$got" = "${pair#*:}" ] || { echo "FAIL: a ${pair%%:*} build puts the module in '$got', not '${pair#*:}'"; fail=1; }
done

[ $fail -eq 0 ] && echo BUILD-SCRIPTS-PASS
exit $fail
