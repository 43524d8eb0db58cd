#!/usr/bin/env bash
# A GeoPackage, a Shapefile (dropped with its companion files) and an MBTiles of vector tiles (written from the
# Shapefile by GDAL's own tile writer) dropped on the real window, converted
# and each output drawn on the map panel (js/vector_cards.js checks the page),
# once in the light and once in the dark theme, with screenshots of the cards
# and of the map. The samples are copied to a temporary folder first (a
# conversion writes next to its input).
# Usage (inside with_xvfb.sh): vector_cards_test.sh RUNNER JS_DIR SAMPLE_DATA GDAL_BIN SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" gdal="$4" shots="$5"
start_drop_work
mkdir -p "$shots" "$work/in"
cp "$data/vector/test_gpkg_nulls.gpkg" "$data"/vector/naturalearth_lowres/naturalearth_lowres.* "$work/in/"
chmod -R u+w "$work/in"
"$gdal/ogr2ogr" -f MBTiles "$work/in/countries.mbtiles" "$work/in/naturalearth_lowres.shp" -dsco MAXZOOM=2
for theme in Adwaita Adwaita:dark; do
  look=light; [[ "$theme" == *dark ]] && look=dark
  rm -f "$work"/in/*.pmtiles
  # The Shapefile with all its files, as a file manager's selection hands them over.
  export_drop_paths "$work/in/test_gpkg_nulls.gpkg" "$work/in/countries.mbtiles" "$work/in"/naturalearth_lowres.{cpg,dbf,prj,shx,shp}
  export ORVANE_TEST_SHOTS="$shots/vector-$look"
  GTK_THEME="$theme" run_page_check "$runner" "$js/vector_cards.js" 180 "the vector cards ($look)" "$shots/vector-$look-map.png"
  stop_page_check
  for stem in test_gpkg_nulls countries naturalearth_lowres; do
    [[ -s "$work/in/$stem.pmtiles" ]] || { echo "FAIL: $stem.pmtiles was not written"; exit 1; }
  done
  leftovers="$(find "$work/in" -name '*.__tmp*' -o -name '*.fgb')"
  [[ -z "$leftovers" ]] || { echo "FAIL: work files left: $leftovers"; exit 1; }
done
