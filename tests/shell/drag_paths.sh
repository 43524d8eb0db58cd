# Sourced by the drop tests: their temporary folder and child processes, the
# paths handed to the page, and a real drag from another program (a GTK drag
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
