#!/usr/bin/env bash
# The real choosers and message box, answered from outside with the
# keyboard: Escape cancels, a typed location picks a file, Return accepts
# the save chooser's suggestion and the message box.
# Usage (inside with_xvfb.sh): dialog_test.sh RUNNER JS_DIR SAMPLE_FILE
set -euo pipefail
runner="$1" js="$2" sample="$(realpath "$3")"
work="$(mktemp -d)"
runner_pid=""
trap '[[ -n "$runner_pid" ]] && { kill "$runner_pid" 2>/dev/null; wait "$runner_pid" 2>/dev/null; }; rm -rf "$work"' EXIT

ORVANE_TEST_PICK="$sample" "$runner" --timeout 120 "$js/dialogs.js" >"$work/out" 2>"$work/err" &
runner_pid=$!

dialog_window() {  # dialog_window TITLE -> window id once shown
  for _ in $(seq 300); do
    local id
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)"
    if [[ -n "$id" ]]; then echo "$id"; return 0; fi
    kill -0 "$runner_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
answer() {  # answer TITLE KEYS...
  local title="$1"; shift
  local id
  id="$(dialog_window "$title")" || { echo "FAIL: no dialog \"$title\""; cat "$work/out" "$work/err"; exit 1; }
  sleep 0.5
  xdotool windowfocus --sync "$id"
  "$@"
}
answer "Test cancel" xdotool key Escape
answer "Test pick" bash -c 'xdotool key ctrl+l; sleep 0.8; xdotool type --delay 10 "$0"; sleep 0.5; xdotool key Return' "$sample"
answer "Test folder" bash -c 'xdotool key ctrl+l; sleep 0.8; xdotool type --delay 10 "$0"; sleep 0.5; xdotool key Return' "$(dirname "$sample")"
answer "Test start folder" xdotool key Return
answer "Test save" xdotool key Return
answer "Test message" xdotool key Return

status=0
wait "$runner_pid" || status=$?
runner_pid=""
cat "$work/out"
[[ $status -eq 0 ]] || { cat "$work/err"; echo "dialog test failed (exit $status)"; }
exit $status
