# Sourced by the drop tests: their temporary folder and child processes, the
# paths handed to the page, the page's own check with its screenshot, and a real drag from another program (a GTK drag
# source offering the paths, moved by xdotool in small steps onto the window,
# from the right of it to its middle).

# start_drop_work: makes the caller's temporary folder $work and its empty
# pids array; on exit every process in pids is ended and $work removed.
start_drop_work() {
  work="$(mktemp -d)"
  pids=()
  trap end_drop_work EXIT
}
end_drop_work() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# run_page_check RUNNER SCRIPT TIMEOUT WHAT SCREENSHOT: starts the window
# with the page's test script (its pid in runner_pid and in pids), waits up to
# TIMEOUT seconds for the script's READY or FAILED, shows what it printed,
# fails naming WHAT unless it is READY, and saves the window as SCREENSHOT.
# Variables set before the call (GTK_THEME=...) reach the window.
run_page_check() {
  local runner="$1" script="$2" timeout="$3" what="$4" shot="$5"
  # A previous run's READY must not be read before this run's window has
  # truncated the file (its redirection happens in the background).
  rm -f "$work/out" "$work/err"
  "$runner" --hold --timeout "$timeout" "$script" >"$work/out" 2>"$work/err" </dev/null &
  runner_pid=$!
  pids+=("$runner_pid")
  for _ in $(seq $((timeout * 10))); do
    grep -qE "^(READY|FAILED)" "$work/out" && break
    kill -0 "$runner_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/out"
  if ! grep -q "^READY" "$work/out"; then cat "$work/err"; echo "FAIL: $what did not pass"; exit 1; fi
  import -window root -crop 900x740+0+0 +repage "$shot"
  echo "screenshot: $shot"
}

# stop_page_check: ends the window run_page_check started.
stop_page_check() {
  kill "$runner_pid" 2>/dev/null || true
  wait "$runner_pid" 2>/dev/null || true
}

# export_drop_paths PATH...: ORVANE_TEST_DROP_PATHS, the paths as a JSON array
# for the page's test script.
export_drop_paths() {
  ORVANE_TEST_DROP_PATHS="$(printf '%s\n' "$@" | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read().splitlines()))')"
  export ORVANE_TEST_DROP_PATHS
}

# wait_for_text FILE PID TEXT: waits up to 60 s for TEXT to appear in FILE
# while process PID lives.
wait_for_text() {
  local file="$1" pid="$2" text="$3"
  for _ in $(seq 600); do
    grep -q "$text" "$file" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "$text" "$file"
}

# drag_paths DRAG_SOURCE PATH...: the drag source's pid is added to the
# caller's pids array, for its cleanup.
drag_paths() {
  local source_prog="$1"
  shift
  "$source_prog" 1100 100 "$@" &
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
}
