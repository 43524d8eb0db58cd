#!/usr/bin/env bash
# Installs the npm package 3d-tiles-tools (pinned) into a folder of its own,
# used as an independent .3tz reader by the tests and as the peer of the
# tileset benchmark. Never an application dependency.
#
#   install_3d_tiles_tools.sh [FOLDER]   (default ~/.cache/orvane-3d-tiles-tools)
#
# Idempotent: a folder that holds the pinned version is left as it is.
set -euo pipefail
version="0.5.4"
target="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane-3d-tiles-tools}"
installed="$target/node_modules/3d-tiles-tools/package.json"

is_installed() {
  [[ -f "$installed" ]] && node -e "process.exit(require('$installed').version === '$version' ? 0 : 1)"
}

mkdir -p "$target"
exec 9>"$target/.install-lock"
flock 9
if is_installed; then exit 0; fi
command -v npm >/dev/null || { echo "install_3d_tiles_tools.sh: npm is not installed" >&2; exit 1; }
staging="$target/staging.$$"
rm -rf "$staging"
mkdir -p "$staging"
trap 'rm -rf "$staging"' EXIT
printf '{"private":true}\n' >"$staging/package.json"
(cd "$staging" && npm install --no-audit --no-fund --loglevel=error "3d-tiles-tools@$version" >/dev/null) ||
  { echo "install_3d_tiles_tools.sh: npm could not install 3d-tiles-tools@$version" >&2; exit 1; }
rm -rf "$target/node_modules" "$target/package.json" "$target/package-lock.json"
mv "$staging/node_modules" "$staging/package.json" "$staging/package-lock.json" "$target/"
is_installed
