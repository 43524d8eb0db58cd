#!/usr/bin/env bash
# A working session in the real window (js/list.js checks the page), in the
# light and the dark theme, with screenshots at 900 × 740 and 720 × 560. The
# samples are copied to a temporary folder, since conversions write next to
# their inputs.
# Usage (inside with_xvfb.sh): list_test.sh RUNNER JS_DIR SAMPLE_DATA SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" shots="$4"
start_drop_work
mkdir -p "$shots" "$work/in"
cp "$data"/geotiff/{RGB.byte.tif,byte.tif,utmsmall.tif,byte_nogeoref.tif,rgbsmall.tif,small_world.tif,int16.tif} \
   "$data/mbtiles/byte.mbtiles" "$data/tpkx/Usa_lod5.tpkx" "$work/in/"
cp "$data/geotiff/byte.tif" "$work/in/late.tif"
echo "not a map" >"$work/in/notes.txt"
tar -cf "$work/in/Layers.tar" -C "$work/in" notes.txt
cp "$data/vector/naturalearth_lowres/naturalearth_lowres.dbf" "$work/in/lakes.dbf"
chmod -R u+w "$work/in"
paths=()
for name in RGB.byte.tif byte.tif utmsmall.tif byte_nogeoref.tif rgbsmall.tif small_world.tif int16.tif byte.mbtiles Usa_lod5.tpkx; do
  paths+=("$work/in/$name")
done
export ORVANE_TEST_LATE="$work/in/late.tif"

for theme in Adwaita Adwaita:dark; do
  look=light; [[ "$theme" == *dark ]] && look=dark
  rm -f "$work"/in/*.pmtiles "$work"/in/*_cog.tif
  export_drop_paths "${paths[@]}"
  export ORVANE_TEST_SHOTS="$shots/list-$look"
  GTK_THEME="$theme" run_page_check "$runner" "$js/list.js" 240 "the list test ($look)" "$shots/list-$look-end.png"
  stop_page_check
  [[ -s "$work/in/RGB.byte.pmtiles" ]] || { echo "FAIL: the file tried again was not written"; exit 1; }
  leftovers="$(find "$work/in" -name '*.__tmp*')"
  [[ -z "$leftovers" ]] || { echo "FAIL: work files left: $leftovers"; exit 1; }
done
