#!/usr/bin/env bash
# The shell facility's open through the desktop's real default-handler
# lookup: a private desktop set-up whose web browser only writes down the
# addresses it is given. Accepted addresses reach it in GUri's spelling;
# refused ones never do.
# Usage (inside with_xvfb.sh): open_test.sh RUNNER JS_DIR
set -euo pipefail
runner="$1" js="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/applications" "$work/config"
cat >"$work/browser.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened"
SCRIPT
chmod +x "$work/browser.sh"
cat >"$work/data/applications/orvane-test-browser.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Recording browser
Exec=$work/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
ENTRY
printf '[Default Applications]\nx-scheme-handler/http=orvane-test-browser.desktop\nx-scheme-handler/https=orvane-test-browser.desktop\n' \
  >"$work/config/mimeapps.list"

XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config" \
  "$runner" --blank --timeout 60 "$js/open.js"

want=$'http://Example.org/a%20b\nhttps://example.org/download?from=app#top'
for _ in $(seq 100); do
  [[ -f "$work/opened" && "$(wc -l <"$work/opened")" -ge 2 ]] && break
  sleep 0.05
done
sleep 0.3  # anything refused that got through anyway would show up by now
got="$(cat "$work/opened" 2>/dev/null || true)"
if [[ "$got" != "$want" ]]; then
  echo "FAIL: the browser was given:"; echo "$got"; echo "expected:"; echo "$want"
  exit 1
fi
