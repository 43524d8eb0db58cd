#!/usr/bin/env bash
# The three sample .tpk packages and Usa.tpkx dropped on the real window (js/tpk_cards.js
# checks the cards and converts them), then a screenshot of
# the cards. The samples are copied first: the outputs are written beside them.
# Usage (inside with_xvfb.sh): tpk_cards_test.sh RUNNER JS_DIR SAMPLE_DATA SCREENSHOT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2" data="$3" shots="$4"
start_drop_work
mkdir -p "$shots" "$work/packages"
names=(tpk/states_filled.tpk tpk/alt_root_name.tpk tpk/nonstandard_zoom_levels.tpk tpkx/Usa.tpkx)
paths=()
for name in "${names[@]}"; do
  cp "$data/$name" "$work/packages/"
  paths+=("$work/packages/${name#*/}")
done
chmod -R u+w "$work/packages"
export_drop_paths "${paths[@]}"

run_page_check "$runner" "$js/tpk_cards.js" 120 "the .tpk cards test" "$shots/tpk-cards.png"

# Beside the packages: the four PMTiles and nothing else new.
found="$(cd "$work/packages" && ls | sort | tr '\n' ' ')"
want="Usa.pmtiles Usa.tpkx alt_root_name.pmtiles alt_root_name.tpk nonstandard_zoom_levels.pmtiles nonstandard_zoom_levels.tpk states_filled.pmtiles states_filled.tpk "
[[ "$found" == "$want" ]] || { echo "FAIL: the package folder holds: $found"; exit 1; }
