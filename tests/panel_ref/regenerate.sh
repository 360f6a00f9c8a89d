#!/usr/bin/env bash
# Redraws the panel reference images from their states after an intended
# design change: NAME.json -> NAME.png (scale 1) and, where NAME@2x.png
# exists, NAME@2x.png (scale 2). Also refreshes the README screenshots.
#   bash tests/panel_ref/regenerate.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
cmake --build "$build" --target levelsinline >/dev/null
tool="$build/tools/levelsinline"
for json in tests/panel_ref/*.json; do
  name="${json%.json}"
  "$tool" panel-png "$json" "$name.png"
  if [ -f "$name@2x.png" ]; then
    "$tool" panel-png "$json" "$name@2x.png" --scale 2
  fi
done
"$tool" panel-png tests/panel_ref/default.json docs/panel-default.png
"$tool" panel-png tests/panel_ref/busy.json docs/panel-busy.png
echo "regenerated: tests/panel_ref/*.png docs/panel-*.png"
