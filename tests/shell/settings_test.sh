#!/usr/bin/env bash
# Remembered choices across restarts of the real window (js/settings.js):
# stored by one window, read by the next; a damaged file and a folder that
# is gone are ignored.
# Usage (inside with_xvfb.sh): settings_test.sh RUNNER JS_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" js="$2"
start_drop_work
export XDG_CONFIG_HOME="$work/config"
export ORVANE_TEST_FOLDER="$work/exports"
mkdir -p "$ORVANE_TEST_FOLDER"
file="$XDG_CONFIG_HOME/orvane-tile-converter/settings.json"
run() {  # run PHASE
  export ORVANE_TEST_PHASE="$1"
  GTK_THEME=Adwaita run_page_check "$runner" "$js/settings.js" 120 "the settings test ($1)" "$work/shot.png" >/dev/null || {
    cat "$work/out" "$work/err"; echo "FAIL: phase $1"; exit 1; }
  stop_page_check
}

run write
python3 - "$file" "$ORVANE_TEST_FOLDER" <<'PY' || exit 1
import json, os, sys
stored = json.load(open(sys.argv[1]))
assert stored == {"theme": "dark", "outputDir": sys.argv[2]}, stored
leftovers = [n for n in os.listdir(os.path.dirname(sys.argv[1])) if n != "settings.json"]
assert not leftovers, leftovers
PY
run read

echo '{"theme": "dark", "outputDir": ' >"$file"   # cut short
run default
printf '{"theme": "purple", "outputDir": "%s/gone"}\n' "$work" >"$file"
run default
echo "settings stored, read back, and a damaged file ignored"
