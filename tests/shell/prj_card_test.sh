#!/usr/bin/env bash
# Scanned maps without a coordinate system dropped on the real window with
# their .prj files (js/prj_card.js checks the cards), in the light and the
# dark theme, with a screenshot of each. The rasters are made here from a
# sample with the real gdal_translate: placed by a geotransform, no system.
# Usage (inside with_xvfb.sh): prj_card_test.sh RUNNER JS_DIR SAMPLE_DATA GDAL_BIN SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" gdal="$4" shots="$5"
start_drop_work
mkdir -p "$shots" "$work/scans" "$work/elsewhere"
for name in scan bare; do
  "$gdal/gdal_translate" -q -a_ullr 440720 3751320 441920 3750120 "$data/geotiff/byte_nogeoref.tif" "$work/scans/$name.tif"
done
# scan.prj as ESRI programs write it, from another folder; bare.prj beside its image, naming no system.
printf '%s' 'PROJCS["NAD_1983_UTM_Zone_10N",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",500000.0],PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-123.0],PARAMETER["Scale_Factor",0.9996],PARAMETER["Latitude_Of_Origin",0.0],UNIT["Meter",1.0]]' >"$work/elsewhere/scan.prj"
printf 'not a coordinate system\n' >"$work/scans/bare.prj"
export_drop_paths "$work/scans/scan.tif" "$work/elsewhere/scan.prj" "$work/scans/bare.tif" "$work/scans/bare.prj"

GTK_THEME=Adwaita run_page_check "$runner" "$js/prj_card.js" 120 "the .prj cards test (light)" "$shots/prj-cards-light.png"
stop_page_check
GTK_THEME=Adwaita:dark run_page_check "$runner" "$js/prj_card.js" 120 "the .prj cards test (dark)" "$shots/prj-cards-dark.png"
stop_page_check
