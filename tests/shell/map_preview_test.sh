#!/usr/bin/env bash
# A copy of a sample GeoTIFF dropped on the real window, converted, and its
# output shown on the map panel (js/map_preview.js checks it), once in the
# light and once in the dark theme, with a screenshot of each.
# Usage (inside with_xvfb.sh): map_preview_test.sh RUNNER JS_DIR SAMPLE_TIF FORMAT SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" sample="$3" format="$4" shots="$5"
start_drop_work
mkdir -p "$shots"
export ORVANE_TEST_FORMAT="$format"
for theme in Adwaita Adwaita:dark; do
  mkdir -p "$work/$theme"
  cp "$sample" "$work/$theme/"
  chmod u+w "$work/$theme/$(basename "$sample")"
  export_drop_paths "$work/$theme/$(basename "$sample")"
  name="map-$format-light.png"; [[ "$theme" == *dark ]] && name="map-$format-dark.png"
  GTK_THEME="$theme" run_page_check "$runner" "$js/map_preview.js" 150 "the map preview ($format, $theme)" "$shots/$name"
  stop_page_check
done
