#!/usr/bin/env bash
# "Merge into one" in the real window (js/merge.js): two rasters become one
# COG named in the page's dialog, and nothing else is left in the folder.
# Usage (inside with_xvfb.sh): merge_test.sh RUNNER JS_DIR FIRST_TIF SECOND_TIF
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" first="$3" second="$4"
start_drop_work
mkdir -p "$work/in"
cp "$first" "$work/in/a.tif"
cp "$second" "$work/in/b.tif"
export_drop_paths "$work/in/a.tif" "$work/in/b.tif"
run_page_check "$runner" "$js/merge.js" 120 "the merge" "$work/shot.png"
stop_page_check
[[ "$(head -c 2 "$work/in/both.tif")" == "II" ]] || { echo "FAIL: no merged both.tif"; ls -la "$work/in"; exit 1; }
[[ "$(ls "$work/in" | sort | tr '\n' ' ')" == "a.tif b.tif both.tif " ]] || { echo "FAIL: left behind:"; ls -la "$work/in"; exit 1; }
echo "merged into both.tif"
