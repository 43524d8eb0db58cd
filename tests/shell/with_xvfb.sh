#!/usr/bin/env bash
# Runs a command on a private X server: Xvfb picks a free display itself
# (-displayfd), so parallel tests never collide.
#
# -noreset: by default an X server resets itself each time its last client
# disconnects, and a client that connects during that reset is refused. The
# tests poll the display with short-lived xdotool clients while the window is
# starting, so without it the window's own connection fails now and then.
set -euo pipefail
display_file="$(mktemp)"
xvfb_log="$(mktemp)"
runtime_dir="$(mktemp -d)"
# The window's remembered choices stay with this run, not the user's.
config_dir="$(mktemp -d)"
Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>"$xvfb_log" &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$display_file" "$xvfb_log" "$runtime_dir" "$config_dir"
}
trap cleanup EXIT
fail() { echo "$1; Xvfb said:" >&2; cat "$xvfb_log" >&2; exit 1; }
for _ in $(seq 200); do
  [[ -s "$display_file" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
  sleep 0.05
done
[[ -s "$display_file" ]] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n1 "$display_file")"
# No session bus here: settings stay in memory, accessibility stays off.
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$runtime_dir}" XDG_CONFIG_HOME="$config_dir"
status=0
"$@" || status=$?
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "Xvfb ended during the test; it said:" >&2
  cat "$xvfb_log" >&2
fi
exit $status
