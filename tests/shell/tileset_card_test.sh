#!/usr/bin/env bash
# A tileset folder dropped on the real window converts into a .3tz beside it
# (js/tileset_card.js checks the page); the window with the finished card is
# then saved as a screenshot.
# Usage (inside with_xvfb.sh): tileset_card_test.sh RUNNER JS_DIR SAMPLE_DATA SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" shots="$4"
start_drop_work
mkdir -p "$shots" "$work/samples"
cp -r "$data/3dtiles/folders/Tileset" "$work/samples/"
chmod -R u+w "$work/samples"
export ORVANE_TEST_DROP=call
export_drop_paths "$work/samples/Tileset"

"$runner" --hold --timeout 120 "$js/tileset_card.js" >"$work/out" 2>"$work/err" </dev/null &
pids+=("$!")
for _ in $(seq 900); do grep -qE "READY|FAILED" "$work/out" && break; kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.1; done
cat "$work/out"
if ! grep -q READY "$work/out"; then cat "$work/err"; echo "tileset card test failed"; exit 1; fi
import -window root -crop 900x740+0+0 +repage "$shots/tileset-card.png"
echo "screenshot: $shots/tileset-card.png"
[[ -s "$work/samples/Tileset.3tz" ]] || { echo "FAIL: Tileset.3tz was not written"; exit 1; }
