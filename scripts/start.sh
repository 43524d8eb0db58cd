#!/usr/bin/env bash
# Sets everything up, then starts the application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
if [[ -x "$build_dir/bin/orvane-tile-converter" ]]; then
  exec "$build_dir/bin/orvane-tile-converter"
fi
echo "Built the core, the engines and the command-line tool ($build_dir/bin/orvane-tiles); the window is not built yet."
