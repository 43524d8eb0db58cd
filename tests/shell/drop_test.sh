#!/usr/bin/env bash
# A real drop from another program: a GTK drag source is moved by xdotool in
# small steps onto the window; the page must get enter, over and drop with
# the absolute paths intact (spaces, "ä", "#", a folder).
# Usage (inside with_xvfb.sh): drop_test.sh RUNNER DRAG_SOURCE JS_DIR
set -euo pipefail
runner="$1" source_prog="$2" js="$3"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/with space" "$work/folder ä"
touch "$work/with space/Größe #1.tif" "$work/plain.las"
paths=("$work/with space/Größe #1.tif" "$work/plain.las" "$work/folder ä")
export ORVANE_TEST_DROP_PATHS="$(printf '%s\n' "${paths[@]}" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read().splitlines()))')"

"$runner" --timeout 90 "$js/drop.js" >"$work/out" 2>"$work/err" &
runner_pid=$!
pids+=("$runner_pid")
for _ in $(seq 600); do grep -q WAITING "$work/out" && break; kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.1; done
grep -q WAITING "$work/out" || { echo "the window did not come up"; cat "$work/out" "$work/err"; exit 1; }

"$source_prog" 1100 100 "${paths[@]}" &
pids+=("$!")
for _ in $(seq 100); do xdotool search --onlyvisible --name "orvane drag source" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.3

xdotool mousemove 1200 200
sleep 0.2
xdotool mousedown 1
for i in $(seq 1 40); do
  xdotool mousemove $((1200 - i * 20)) $((200 + i * 4))
  sleep 0.03
done
sleep 0.3
xdotool mouseup 1

status=0
wait "$runner_pid" || status=$?
cat "$work/out"
[[ $status -eq 0 ]] || { cat "$work/err"; echo "drop test failed (exit $status)"; }
exit $status
