#!/usr/bin/env bash
# A file dropped on the real window and shown on the map panel by its place
# (js/map_place.js checks it), once in the light and once in the dark theme,
# with a screenshot of each. SOURCE is copied to a temporary folder first (a
# conversion writes next to its input); for the vector-pmtiles case SOURCE is
# ignored and a small MBTiles of vector tiles is written there instead.
# Usage (inside with_xvfb.sh): map_place_test.sh RUNNER JS_DIR SOURCE CASE SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" source_path="$3" case_name="$4" shots="$5"
start_drop_work
mkdir -p "$shots"
export ORVANE_TEST_CASE="$case_name"

# vector_mbtiles FILE: three gzip-compressed (empty) vector tiles, zooms 0 to 2,
# over Switzerland.
vector_mbtiles() {
  python3 - "$1" <<'PY'
import gzip, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE metadata (name TEXT, value TEXT)")
db.execute("CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB)")
db.executemany("INSERT INTO metadata VALUES (?, ?)", [
    ("name", "vector sample"), ("format", "pbf"), ("bounds", "5.9,45.8,10.5,47.8"),
    ("center", "8.2,46.8,1"), ("minzoom", "0"), ("maxzoom", "2"),
    ("json", '{"vector_layers":[{"id":"empty","fields":{}}]}')])
# z/x/y of the tile holding 8.2° E, 46.8° N, rows counted from the south (TMS).
db.executemany("INSERT INTO tiles VALUES (?, ?, ?, ?)",
               [(0, 0, 0, gzip.compress(b"")), (1, 1, 1, gzip.compress(b"")), (2, 2, 2, gzip.compress(b""))])
db.commit()
PY
}

for theme in Adwaita Adwaita:dark; do
  mkdir -p "$work/$theme"
  if [[ "$case_name" == vector-pmtiles ]]; then
    target="$work/$theme/vector.mbtiles"
    vector_mbtiles "$target"
  else
    cp -r "$source_path" "$work/$theme/"
    target="$work/$theme/$(basename "$source_path")"
    chmod -R u+w "$target"
  fi
  export_drop_paths "$target"
  name="map-$case_name-light.png"; [[ "$theme" == *dark ]] && name="map-$case_name-dark.png"
  GTK_THEME="$theme" run_page_check "$runner" "$js/map_place.js" 150 "the map place ($case_name, $theme)" "$shots/$name"
  stop_page_check
done
