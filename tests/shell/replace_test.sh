#!/usr/bin/env bash
# The replace question in the real window (js/replace.js), answered each way;
# the files in the folder are checked after each answer.
# Usage (inside with_xvfb.sh): replace_test.sh RUNNER JS_DIR SAMPLE_TIF
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" sample="$3"
start_drop_work
is_tiff() { [[ "$(head -c 2 "$1")" == "II" || "$(head -c 2 "$1")" == "MM" ]]; }
for answer in Replace "Keep both" Skip; do
  rm -rf "$work/in"; mkdir -p "$work/in"
  cp "$sample" "$work/in/map.tif"; chmod u+w "$work/in/map.tif"
  echo "an older file" >"$work/in/map_cog.tif"
  export_drop_paths "$work/in/map.tif"
  export ORVANE_TEST_ANSWER="$answer"
  run_page_check "$runner" "$js/replace.js" 120 "the replace question ($answer)" "$work/shot.png"
  stop_page_check
  case "$answer" in
    Replace) is_tiff "$work/in/map_cog.tif" || { echo "FAIL: Replace kept the old file"; exit 1; }
             [[ ! -e "$work/in/map_cog (2).tif" ]] || { echo "FAIL: Replace wrote a second file"; exit 1; } ;;
    "Keep both") [[ "$(cat "$work/in/map_cog.tif")" == "an older file" ]] || { echo "FAIL: Keep both replaced the old file"; exit 1; }
             is_tiff "$work/in/map_cog (2).tif" || { echo "FAIL: Keep both wrote no map_cog (2).tif"; ls "$work/in"; exit 1; } ;;
    Skip)    [[ "$(cat "$work/in/map_cog.tif")" == "an older file" ]] || { echo "FAIL: Skip replaced the old file"; exit 1; }
             [[ "$(ls "$work/in" | wc -l)" -eq 2 ]] || { echo "FAIL: Skip wrote something"; ls "$work/in"; exit 1; } ;;
  esac
  echo "$answer: as asked"
done
