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
  GTK_THEME="$theme" "$runner" --hold --timeout 150 "$js/map_preview.js" >"$work/out" 2>"$work/err" </dev/null &
  runner_pid=$!
  pids+=("$runner_pid")
  for _ in $(seq 1400); do grep -qE "^(READY|FAILED)" "$work/out" && break; kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.1; done
  cat "$work/out"
  if ! grep -q "^READY" "$work/out"; then cat "$work/err"; echo "FAIL: the map preview ($format, $theme) did not pass"; exit 1; fi
  name="map-$format-light.png"; [[ "$theme" == *dark ]] && name="map-$format-dark.png"
  import -window root -crop 900x740+0+0 +repage "$shots/$name"
  echo "screenshot: $shots/$name"
  kill "$runner_pid" 2>/dev/null || true
  wait "$runner_pid" 2>/dev/null || true
done
