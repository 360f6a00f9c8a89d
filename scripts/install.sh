#!/usr/bin/env bash
# Installs what scripts/build.sh built, for the current user: the plug-in
# where Linux VST 3 hosts look first (~/.vst3), the CLAP plug-in where CLAP
# hosts look (~/.clap), and the levelsinline tool where the user's shell
# looks for commands of their own (~/.local/bin). An older copy of each is
# replaced.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/LevelsInLine.vst3"
cp -r build/LevelsInLine.vst3 "$HOME/.vst3/"
echo "installed $HOME/.vst3/LevelsInLine.vst3"

mkdir -p "$HOME/.clap"
install -m 0644 build/LevelsInLine.clap "$HOME/.clap/LevelsInLine.clap"
echo "installed $HOME/.clap/LevelsInLine.clap"

bin="$HOME/.local/bin"
mkdir -p "$bin"
install -m 0755 build/tools/levelsinline "$bin/levelsinline"
echo "installed $bin/levelsinline"
case ":$PATH:" in
  *":$bin:"*) ;;
  *)
    # Debian's ~/.profile puts the folder on PATH at login once it exists.
    echo "note: $bin is not on your PATH yet; log in again, or run: export PATH=\"$bin:\$PATH\""
    ;;
esac
