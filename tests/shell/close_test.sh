#!/usr/bin/env bash
# Closing the window while conversions run and events stream in asks first;
# "Keep converting" (Escape) keeps the window, "Stop and close" (Return)
# stops every conversion and ends the process soon and cleanly: nothing
# crashes on the way out, no engine stays behind and no work file is left
# in the output folder. Repeated, since the close lands at a different
# moment of the work each time.
# Usage (inside with_xvfb.sh): close_test.sh RUNNER CLOSE_WINDOW JS_DIR SAMPLE_TIF
set -euo pipefail
runner="$1" close_window="$2" js="$3" sample="$4"
work="$(mktemp -d)"
runner_pid=""
trap '[[ -n "$runner_pid" ]] && { kill "$runner_pid" 2>/dev/null; wait "$runner_pid" 2>/dev/null; }; rm -rf "$work"' EXIT
# One conversion reads a raster beside which a FIFO stands where GDAL looks
# for a side file: its engine blocks there, writing nothing, so nothing but
# its ties to the window can end it.
mkdir "$work/blocked"
cp "$sample" "$work/blocked/x.tif"
mkfifo "$work/blocked/x.tif.aux.xml"
# The window's processes are marked by a variable only they (and the engines
# they start) have in their environment; engines run from the resource
# folder's binaries.
mark="ORVANE_CLOSE_TEST_MARK=$work"
running_engines() {
  local pid
  for pid in $(pgrep -f /binaries/); do
    grep -qsxzF "$mark" "/proc/$pid/environ" || continue
    [[ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]] && echo "$pid"
  done
  return 0
}
# answer_close KEY: the question on closing, answered with KEY.
answer_close() {
  local dialog=""
  for _ in $(seq 200); do
    dialog="$(xdotool search --onlyvisible --name '^Close Orvane Tile Converter\?$' 2>/dev/null | head -n1 || true)"
    [[ -n "$dialog" ]] && break
    sleep 0.05
  done
  if [[ -z "$dialog" ]]; then echo "FAIL: round $round: no question on closing while converting"; return 1; fi
  sleep 0.3
  xdotool windowfocus --sync "$dialog" key "$1"
}
fail=0
engines_seen=0
for round in 1 2 3; do
  rm -rf "$work/out"; mkdir "$work/out"
  env "$mark" ORVANE_BLOCKED_INPUT="$work/blocked/x.tif" ORVANE_TEST_OUTPUT_DIR="$work/out" "$runner" --hold --timeout 60 "$js/busy.js" >"$work/log" 2>"$work/err" &
  runner_pid=$!
  for _ in $(seq 600); do grep -qE "READY|FAILED" "$work/log" && break; kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.05; done
  if ! grep -q READY "$work/log"; then echo "FAIL: round $round: the window did not get busy"; cat "$work/log" "$work/err"; exit 1; fi
  sleep "0.$((round * 2))"
  id=""
  for _ in $(seq 200); do
    id="$(xdotool search --onlyvisible --name '^Orvane Tile Converter$' 2>/dev/null | head -n1 || true)"
    [[ -n "$id" ]] && break
    sleep 0.05
  done
  if [[ -z "$id" ]]; then echo "FAIL: round $round: no visible window to close"; exit 1; fi
  # The blocked conversion's engine runs by now, or soon on a busy machine.
  for _ in $(seq 400); do [[ -n "$(running_engines)" ]] && break; sleep 0.05; done
  [[ -n "$(running_engines)" ]] && engines_seen=$((engines_seen + 1))
  "$close_window" "$id"
  if [[ $round -eq 1 ]]; then
    answer_close Escape || { fail=1; continue; }
    sleep 0.5
    kill -0 "$runner_pid" 2>/dev/null || { echo "FAIL: round 1: the window went although the user kept converting"; fail=1; continue; }
    "$close_window" "$id"
  fi
  answer_close Return || { fail=1; continue; }
  # Soon, on a busy machine: a hang is what this catches.
  for _ in $(seq 200); do kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$runner_pid" 2>/dev/null; then
    echo "FAIL: round $round: the process outlived its window by 10 s"; fail=1
    kill -9 "$runner_pid"
  fi
  status=0
  wait "$runner_pid" || status=$?
  runner_pid=""
  if [[ $status -ne 0 ]]; then echo "FAIL: round $round: the process ended with status $status"; cat "$work/err"; fail=1; fi
  left=""
  for _ in $(seq 200); do left="$(running_engines)"; [[ -z "$left" ]] && break; sleep 0.05; done
  work_files="$(find "$work/out" -name '*.__tmp*')"
  if [[ -n "$work_files" ]]; then echo "FAIL: round $round: work files left: $work_files"; fail=1; fi
  if [[ -n "$left" ]]; then
    echo "FAIL: round $round: engines outlived the window by 10 s:"
    for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done
    kill -9 $left 2>/dev/null || true
    fail=1
  fi
done
if [[ $engines_seen -lt 3 ]]; then echo "FAIL: only $engines_seen of 3 rounds closed the window while an engine ran"; fail=1; fi
exit $fail
