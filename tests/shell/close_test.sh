#!/usr/bin/env bash
# Closing the window while conversions run and events stream in ends the
# process at once and cleanly: nothing waits for the conversions, nothing
# crashes on the way out. Repeated, since the close lands at a different
# moment of the work each time.
# Usage (inside with_xvfb.sh): close_test.sh RUNNER CLOSE_WINDOW JS_DIR
set -euo pipefail
runner="$1" close_window="$2" js="$3"
work="$(mktemp -d)"
runner_pid=""
trap '[[ -n "$runner_pid" ]] && { kill "$runner_pid" 2>/dev/null; wait "$runner_pid" 2>/dev/null; }; rm -rf "$work"' EXIT
fail=0
for round in 1 2 3; do
  "$runner" --hold --timeout 60 "$js/busy.js" >"$work/out" 2>"$work/err" &
  runner_pid=$!
  for _ in $(seq 600); do grep -qE "READY|FAILED" "$work/out" && break; kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.05; done
  if ! grep -q READY "$work/out"; then echo "FAIL: round $round: the window did not get busy"; cat "$work/out" "$work/err"; exit 1; fi
  sleep "0.$((round * 2))"
  id="$(xdotool search --onlyvisible --name '^Orvane Tile Converter$' | head -n1)"
  "$close_window" "$id"
  for _ in $(seq 60); do kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$runner_pid" 2>/dev/null; then
    echo "FAIL: round $round: the process outlived its window by 3 s"; fail=1
    kill -9 "$runner_pid"
  fi
  status=0
  wait "$runner_pid" || status=$?
  runner_pid=""
  if [[ $status -ne 0 ]]; then echo "FAIL: round $round: the process ended with status $status"; cat "$work/err"; fail=1; fi
done
exit $fail
