#!/usr/bin/env bash
# The card's options in the real window (js/options_card.js): a raster whose
# coordinate system was stripped is given one on its card, a raster's zoom
# range is set to one level, and both convert to PMTiles whose headers hold
# the asked levels; then a screenshot of the cards.
# Usage (inside with_xvfb.sh): options_card_test.sh RUNNER JS_DIR SAMPLE_DATA GDAL_BIN SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" gdal="$4" shots="$5"
start_drop_work
mkdir -p "$shots" "$work/inputs"
cp "$data/geotiff/RGB.byte.tif" "$work/inputs/ranged.tif"
# The same raster without its coordinate system: a virtual raster without
# its SRS element, written out as a GeoTIFF.
"$gdal/gdal_translate" -q -of VRT "$data/geotiff/RGB.byte.tif" "$work/plain.vrt"
sed -i '/<SRS/d' "$work/plain.vrt"
"$gdal/gdal_translate" -q "$work/plain.vrt" "$work/inputs/stripped.tif"
chmod -R u+w "$work/inputs"
export_drop_paths "$work/inputs/stripped.tif" "$work/inputs/ranged.tif"

run_page_check "$runner" "$js/options_card.js" 120 "the card options test" "$shots/options-cards.png"

# The headers' lowest and highest zoom levels (bytes 100 and 101).
zooms() { python3 -c 'import sys; b = open(sys.argv[1], "rb").read(102); print(b[100], b[101])' "$1"; }
[[ "$(zooms "$work/inputs/ranged.pmtiles")" == "7 7" ]] || { echo "FAIL: ranged.pmtiles holds z$(zooms "$work/inputs/ranged.pmtiles")"; exit 1; }
[[ "$(zooms "$work/inputs/stripped.pmtiles")" == "7 9" ]] || { echo "FAIL: stripped.pmtiles holds z$(zooms "$work/inputs/stripped.pmtiles")"; exit 1; }
echo "ranged.pmtiles z7-7, stripped.pmtiles z7-9"
