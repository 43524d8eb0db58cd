#!/usr/bin/env bash
# A LAZ point cloud dropped on the real window is converted to .3tz from its
# card (js/pointcloud_card.js checks the page); the finished window is kept as
# a screenshot. The clouds are copied to a temporary folder first, since the
# output is written next to its input.
# Usage (inside with_xvfb.sh): pointcloud_card_test.sh RUNNER JS_DIR SAMPLE_DATA SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" shots="$4"
start_drop_work
mkdir -p "$work/clouds" "$shots"
cp "$data/las/append-bug.laz" "$data/las/simple.laz" "$work/clouds/"
chmod u+w "$work/clouds"/*
export_drop_paths "$work/clouds/append-bug.laz" "$work/clouds/simple.laz"

"$runner" --hold --timeout 180 "$js/pointcloud_card.js" >"$work/out" 2>"$work/err" </dev/null &
pids+=("$!")
for _ in $(seq 1800); do grep -qE "READY|FAILED" "$work/out" && break; kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.1; done
cat "$work/out"
if ! grep -q READY "$work/out"; then cat "$work/err"; echo "FAIL: the point-cloud card test did not pass"; exit 1; fi
import -window root -crop 900x740+0+0 +repage "$shots/pointcloud-card.png"
echo "screenshot: $shots/pointcloud-card.png"
[[ -s "$work/clouds/append-bug.3tz" ]] || { echo "FAIL: append-bug.3tz was not written"; exit 1; }
added="$(cd "$work/clouds" && ls | sort | tr '\n' ' ')"
[[ "$added" == "append-bug.3tz append-bug.laz simple.laz " ]] || { echo "FAIL: the folder holds: $added"; exit 1; }
