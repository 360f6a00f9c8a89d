#!/usr/bin/env bash
# Regenerates the embedded fonts in this directory:
#   FiraSansCondensed-Medium.ttf, FiraSansCondensed-SemiBold.ttf,
#   FiraMono-Medium.ttf and OFL.txt.
# Sources: the TrueType files of the npm packages @expo-google-fonts/
# fira-sans-condensed and fira-mono 0.4.1 (Fira Sans Condensed 4.203, Fira
# Mono 3.206). Each face is subset to Latin (Basic Latin, Latin-1 Supplement,
# Latin Extended-A and a few punctuation marks) without hinting, and its
# kerning is rewritten by flatten_kern.py into the form stb_truetype reads.
# The output is byte-reproducible. The build never runs this: the results
# are committed.
# Needs npm and Debian's fonttools (apt-get install fonttools; run with
# /usr/bin/python3, which a python3 earlier on PATH may lack).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
py=/usr/bin/python3
version=0.4.1
unicodes="U+0020-007E,U+00A0-017F,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026,U+2212"

"$py" -c "import fontTools" 2>/dev/null || { echo "fonttools missing: apt-get install fonttools" >&2; exit 1; }
command -v npm >/dev/null || { echo "npm missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fetch() { # package -> directory holding its unpacked files
  local name=$1 dir="$work/$2"
  mkdir -p "$dir"
  (cd "$work" && npm pack --silent "@expo-google-fonts/$name@$version" >"$dir.tgzname")
  tar xzf "$work/$(cat "$dir.tgzname")" -C "$dir"
  echo "$dir/package"
}
sans=$(fetch fira-sans-condensed sans)
mono=$(fetch fira-mono mono)

make_font() { # source.ttf expected-version output.ttf
  local src=$1 want=$2 out=$3 sub="$work/subset.ttf"
  local got
  got=$("$py" -c "import sys; from fontTools.ttLib import TTFont; print(TTFont(sys.argv[1])['name'].getDebugName(5))" "$src")
  case "$got" in
    "Version $want"*) ;;
    *) echo "$src: expected version $want, found '$got'" >&2; exit 1 ;;
  esac
  "$py" -m fontTools.subset "$src" --unicodes="$unicodes" --layout-features=kern \
    --no-hinting --notdef-outline --output-file="$sub"
  "$py" "$here/flatten_kern.py" "$sub" "$here/$out"
}
make_font "$sans/500Medium/FiraSansCondensed_500Medium.ttf" 4.203 FiraSansCondensed-Medium.ttf
make_font "$sans/600SemiBold/FiraSansCondensed_600SemiBold.ttf" 4.203 FiraSansCondensed-SemiBold.ttf
make_font "$mono/500Medium/FiraMono_500Medium.ttf" 3.206 FiraMono-Medium.ttf

# The two packages carry the same licence with different copyright lines.
{
  echo "Fira Sans Condensed: $(head -n 1 "$sans/LICENSE_FONT")"
  echo "Fira Mono: $(head -n 1 "$mono/LICENSE_FONT")"
  tail -n +2 "$sans/LICENSE_FONT"
} >"$here/OFL.txt"
echo "fonts written to $here"
