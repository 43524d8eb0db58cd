#!/usr/bin/env bash
# A raster cut short after its header, dropped on the real window and
# converted: js/failure_details.js checks the failed card's sentence and its
# "Details" disclosure with the "Copy" button, in the light and the dark
# theme, with a screenshot of each. The raster is made here with the real
# gdal_translate and cut with truncate.
# Usage (inside with_xvfb.sh): failure_details_test.sh RUNNER JS_DIR SAMPLE_DATA GDAL_BIN SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" gdal="$4" shots="$5"
start_drop_work
mkdir -p "$shots" "$work/in"
"$gdal/gdal_translate" -q "$data/geotiff/RGB.byte.tif" "$work/in/cut.tif"
truncate -s 600000 "$work/in/cut.tif"
export_drop_paths "$work/in/cut.tif"

# check_theme THEME SCREENSHOT: the page's check, with the real click on
# "Copy" and the real paste it asks for, then the window's screenshot.
check_theme() {
  local theme="$1" shot="$2"
  rm -f "$work/out" "$work/err"  # no earlier run's lines before this window's
  GTK_THEME="$theme" "$runner" --hold --timeout 120 "$js/failure_details.js" >"$work/out" 2>"$work/err" </dev/null &
  runner_pid=$!
  pids+=("$runner_pid")
  if wait_for_text "$work/out" "$runner_pid" "^CLICK "; then
    read -r _ x y < <(grep "^CLICK " "$work/out" | head -n1)
    id="$(xdotool search --onlyvisible --name '^Orvane Tile Converter$' | head -n1)"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $((X + x)) $((Y + y)) click 1
    if wait_for_text "$work/out" "$runner_pid" "^PASTE "; then
      read -r _ x y < <(grep "^PASTE " "$work/out" | head -n1)
      xdotool mousemove $((X + x)) $((Y + y)) click 1
      sleep 0.2
      xdotool key ctrl+v
    fi
  fi
  wait_for_text "$work/out" "$runner_pid" "^READY\|^FAILED" || true
  cat "$work/out"
  if ! grep -q "^READY" "$work/out"; then cat "$work/err"; echo "FAIL: the failed card's details ($theme) did not pass"; exit 1; fi
  import -window root -crop 900x740+0+0 +repage "$shot"
  echo "screenshot: $shot"
  stop_page_check
}

check_theme Adwaita "$shots/failure-details-light.png"
check_theme Adwaita:dark "$shots/failure-details-dark.png"

# A failed conversion leaves nothing beside its input.
found="$(cd "$work/in" && ls | tr '\n' ' ')"
[[ "$found" == "cut.tif " ]] || { echo "FAIL: the input folder holds: $found"; exit 1; }
