#!/usr/bin/env bash
# Dropped paths become job cards in the real window (js/cards.js checks the
# page). The samples are copied to a temporary folder first, since the
# conversion writes its output next to its input.
# Usage (inside with_xvfb.sh): cards_test.sh RUNNER DRAG_SOURCE JS_DIR SAMPLE_DATA call|drag
#   call: the page hands the paths to the function a real drop ends in;
#   drag: a GTK drag source is moved by xdotool onto the window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" source_prog="$2" js="$3" data="$4" mode="$5"
start_drop_work

samples="$work/samples ä"
mkdir -p "$samples/Tileset"
cp "$data"/geotiff/{byte.tif,utmsmall.tif,byte_nogeoref.tif} "$data/mbtiles/byte.mbtiles" \
   "$data/tpkx/Usa_lod5.tpkx" "$data/3dtiles/3tz/valid.3tz" "$samples/"
cp "$data"/3dtiles/folders/Tileset/* "$samples/Tileset/"
echo "not a map" >"$samples/notes.txt"
chmod -R u+w "$samples"
paths=()
for name in byte.tif utmsmall.tif byte_nogeoref.tif byte.mbtiles notes.txt Usa_lod5.tpkx valid.3tz Tileset/tileset.json; do
  paths+=("$samples/$name")
done
export ORVANE_TEST_DROP="$mode"
export_drop_paths "${paths[@]}"
before="$(cd "$samples" && find . | sort)"

"$runner" --timeout 120 "$js/cards.js" >"$work/out" 2>"$work/err" </dev/null &
runner_pid=$!
pids+=("$runner_pid")

if [[ "$mode" == drag ]]; then
  wait_for_text "$work/out" "$runner_pid" WAITING || { echo "the window did not come up"; cat "$work/out" "$work/err"; exit 1; }
  drag_paths "$source_prog" "${paths[@]}"
fi

status=0
wait "$runner_pid" || status=$?
cat "$work/out"
if [[ $status -ne 0 ]]; then cat "$work/err"; echo "cards test ($mode) failed (exit $status)"; exit $status; fi

# On disk: the COG beside its input, and nothing else new (no temporary files,
# nothing from the removed jobs).
after="$(cd "$samples" && find . | sort)"
added="$(comm -13 <(echo "$before") <(echo "$after"))"
if [[ "$added" != "./byte_cog.tif" ]]; then
  echo "FAIL: expected only ./byte_cog.tif to be written, found: ${added:-nothing}"
  exit 1
fi
[[ -s "$samples/byte_cog.tif" ]] || { echo "FAIL: byte_cog.tif is empty"; exit 1; }
