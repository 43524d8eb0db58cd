#!/usr/bin/env bash
# A done card's output dragged out of the real window (js/dragout.js) onto
# another program's window, which must receive the output's file address.
# Usage (inside with_xvfb.sh): dragout_test.sh RUNNER DROP_TARGET JS_DIR SAMPLE_TIF
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" target="$2" js="$3" sample="$4"
start_drop_work
mkdir -p "$work/in"
cp "$sample" "$work/in/map.tif"
chmod u+w "$work/in/map.tif"
export_drop_paths "$work/in/map.tif"
run_page_check "$runner" "$js/dragout.js" 120 "the drag-out test" "$work/shot.png"
read -r x y < <(python3 -c 'import json,sys
for line in open(sys.argv[1]):
    if line.startswith("RESULT "): r = json.loads(line[7:]); print(r["x"], r["y"])' "$work/out")
[[ -n "${x:-}" ]] || { echo "FAIL: no position of the saved line"; exit 1; }
"$target" 1100 150 >"$work/dropped" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do xdotool search --onlyvisible --name "orvane drop target" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.3
xdotool mousemove "$x" "$y"
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 40); do
  xdotool mousemove $((x + i * (1200 - x) / 40)) $((y + i * (250 - y) / 40))
  sleep 0.03
done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do grep -q "^URI" "$work/dropped" && break; sleep 0.1; done
grep -qxF "URI file://$work/in/map_cog.tif" "$work/dropped" || { echo "FAIL: the target window got:"; cat "$work/dropped"; exit 1; }
echo "the output reached the other window as file://$work/in/map_cog.tif"
