#!/usr/bin/env bash
# The window seen from outside: initial size, minimum size hint, icon and
# class, and screenshots in the light and the dark theme.
# Usage (inside with_xvfb.sh): window_test.sh RUNNER JS_DIR SCREENSHOT_DIR
set -euo pipefail
runner="$1" js="$2" shots="$3"
work="$(mktemp -d)"
runner_pid=""
stop_runner() {
  if [[ -n "$runner_pid" ]]; then kill "$runner_pid" 2>/dev/null || true; wait "$runner_pid" 2>/dev/null || true; fi
  runner_pid=""
}
trap 'stop_runner; rm -rf "$work"' EXIT
mkdir -p "$shots"
fail=0
expect() {  # expect LABEL TEXT PATTERN
  if ! grep -qE "$3" <<<"$2"; then echo "FAIL: $1: no match for /$3/ in:"; echo "$2"; fail=1; fi
}

start_window() {  # start_window THEME
  rm -f "$work/out" "$work/err"  # no earlier run's lines before this window's
  GTK_THEME="$1" "$runner" --hold --timeout 120 "$js/look.js" >"$work/out" 2>"$work/err" &
  runner_pid=$!
  for _ in $(seq 600); do grep -qE "READY|FAILED" "$work/out" && break; kill -0 "$runner_pid" 2>/dev/null || break; sleep 0.1; done
  if ! grep -q READY "$work/out"; then echo "FAIL: window with theme $1 did not come up"; cat "$work/out" "$work/err"; exit 1; fi
  grep RESULT "$work/out"
}

for theme in Adwaita Adwaita:dark; do
  start_window "$theme"
  id="$(xdotool search --onlyvisible --name '^Orvane Tile Converter$' | head -n1)"
  info="$(xwininfo -id "$id")"
  expect "width ($theme)" "$info" "Width: 900$"
  expect "height ($theme)" "$info" "Height: 740$"
  props="$(xprop -id "$id" WM_NORMAL_HINTS WM_CLASS _NET_WM_ICON | head -n 20)"
  expect "minimum size" "$props" "minimum size: 720 by 560"
  expect "window icon" "$props" "Icon \(32 x 32\)"
  expect "class" "$props" 'WM_CLASS\(STRING\) = .*"com\.orvane\.TileConverter"'
  name="shell-light.png"; [[ "$theme" == *dark ]] && name="shell-dark.png"
  import -window root -crop 900x740+0+0 +repage "$shots/$name"
  echo "screenshot: $shots/$name"
  stop_runner
done
exit $fail
