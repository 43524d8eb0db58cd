#!/usr/bin/env bash
# "Show in folder" in the real window (js/show.js), on a private session
# bus: once with a file manager on the bus (it must be asked to show the
# output; a desktop notification must reach the notification server beside
# it), once without (the folder goes to the desktop's default handler
# for folders, here a recording one).
# Usage (inside with_xvfb.sh): show_test.sh RUNNER DESKTOP_SERVICES JS_DIR SAMPLE_TIF
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/drag_paths.sh"
runner="$1" file_manager="$2" js="$3" sample="$4"
start_drop_work
mkdir -p "$work/in" "$work/data/applications" "$work/desk"
cp "$sample" "$work/in/map.tif"
chmod u+w "$work/in/map.tif"
export_drop_paths "$work/in/map.tif"
cat >"$work/opener.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened"
SCRIPT
chmod +x "$work/opener.sh"
cat >"$work/data/applications/orvane-test-folders.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Recording file manager
Exec=$work/opener.sh %u
MimeType=inode/directory;
NoDisplay=true
ENTRY
printf '[Default Applications]\ninode/directory=orvane-test-folders.desktop\n' >"$work/desk/mimeapps.list"
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" XDG_CONFIG_DIRS="$work/desk"

# With a file manager on the bus.
export work runner file_manager js
dbus-run-session -- bash -c '
  source "$(dirname "$0")/drag_paths.sh"
  pids=()
  "$file_manager" >"$work/fm" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q OWNED "$work/fm" && break; sleep 0.05; done
  run_page_check "$runner" "$js/show.js" 120 "show in folder (file manager)" "$work/shot.png"
  stop_page_check
  kill "${pids[@]}" 2>/dev/null || true
' "${BASH_SOURCE[0]}"
grep -qxF "Notify Conversions finished | 1 file converted." "$work/fm" || { echo "FAIL: no notification:"; cat "$work/fm"; exit 1; }
grep -qxF "ShowItems file://$work/in/map_cog.tif" "$work/fm" || { echo "FAIL: the file manager was not asked to show the output:"; cat "$work/fm"; exit 1; }

# Without one: the folder is opened.
rm -f "$work/in/map_cog.tif"
dbus-run-session -- bash -c '
  source "$(dirname "$0")/drag_paths.sh"
  pids=()
  run_page_check "$runner" "$js/show.js" 120 "show in folder (no file manager)" "$work/shot.png"
  stop_page_check
' "${BASH_SOURCE[0]}"
for _ in $(seq 100); do [[ -s "$work/opened" ]] && break; sleep 0.05; done
# %u hands a local folder over as its path.
grep -qxE "(file://)?$work/in" "$work/opened" || { echo "FAIL: the folder was not opened:"; cat "$work/opened" 2>/dev/null; exit 1; }
echo "shown by the file manager, and opened as a folder without one"
