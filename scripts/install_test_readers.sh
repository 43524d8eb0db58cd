#!/usr/bin/env bash
# Installs the archive readers the tests check our PMTiles output with that
# are not our own: the PyPI `pmtiles` package in a venv in the build folder
# (<build>/test-readers). The npm reader comes with ui/'s packages.
#
#   bash scripts/install_test_readers.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-${ORVANE_BUILD_DIR:-$root/build}}"
venv="$build_dir/test-readers"
pin="pmtiles==3.8.1"

if [[ -x "$venv/bin/python3" && "$(cat "$venv/.orvane-pin" 2>/dev/null)" == "$pin" ]]; then
  exit 0
fi
python=/usr/bin/python3
[[ -x "$python" ]] || python="$(command -v python3)"
rm -rf "$venv"
"$python" -m venv "$venv"
"$venv/bin/python3" -m pip install --quiet --disable-pip-version-check "$pin"
echo "$pin" >"$venv/.orvane-pin"
echo "  test readers: $pin in $venv"
