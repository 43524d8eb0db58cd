#!/usr/bin/env bash
# A real drop from another program: a GTK drag source is moved by xdotool in
# small steps onto the window; the page must get enter, over and drop with
# the absolute paths intact (spaces, "ä", "#", a folder).
# Usage (inside with_xvfb.sh): drop_test.sh RUNNER DRAG_SOURCE JS_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" source_prog="$2" js="$3"
start_drop_work

mkdir -p "$work/with space" "$work/folder ä"
touch "$work/with space/Größe #1.tif" "$work/plain.las"
paths=("$work/with space/Größe #1.tif" "$work/plain.las" "$work/folder ä")
export_drop_paths "${paths[@]}"

"$runner" --timeout 90 "$js/drop.js" >"$work/out" 2>"$work/err" &
runner_pid=$!
pids+=("$runner_pid")
wait_for_text "$work/out" "$runner_pid" WAITING || { echo "the window did not come up"; cat "$work/out" "$work/err"; exit 1; }
drag_paths "$source_prog" "${paths[@]}"

status=0
wait "$runner_pid" || status=$?
cat "$work/out"
[[ $status -eq 0 ]] || { cat "$work/err"; echo "drop test failed (exit $status)"; }
exit $status
