#!/usr/bin/env bash
# Runs every test: sets up what is missing, then the native tests (ctest,
# the window's tests under Xvfb included), a short run of every fuzz target
# and the interface's tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
bash scripts/setup.sh

status=0
jobs="$(nproc)"
echo
echo "== Native tests"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || status=1

echo
echo "== Fuzz targets (a few seconds each)"
bash scripts/fuzz.sh --time 5 --parallel "$jobs" || status=1

if [[ -f ui/package.json ]]; then
  echo
  echo "== Interface tests"
  (cd ui && npm run --silent test) || status=1
fi
exit $status
