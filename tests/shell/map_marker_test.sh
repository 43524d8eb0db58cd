#!/usr/bin/env bash
# A 3D Tiles tileset folder dropped on the real window and shown on the map
# panel as a marker (js/map_marker.js checks it), with a screenshot.
# Usage (inside with_xvfb.sh): map_marker_test.sh RUNNER JS_DIR TILESET_FOLDER SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" tileset="$3" shots="$4"
start_drop_work
mkdir -p "$shots"
cp -r "$tileset" "$work/"
export_drop_paths "$work/$(basename "$tileset")"
"$runner" --hold --timeout 120 "$js/map_marker.js" >"$work/out" 2>"$work/err" </dev/null &
pids+=("$!")
for _ in $(seq 900); do grep -qE "^(READY|FAILED)" "$work/out" && break; kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.1; done
cat "$work/out"
if ! grep -q "^READY" "$work/out"; then cat "$work/err"; echo "FAIL: the tileset marker did not pass"; exit 1; fi
import -window root -crop 900x740+0+0 +repage "$shots/map-tileset-marker.png"
echo "screenshot: $shots/map-tileset-marker.png"
