#!/usr/bin/env bash
# Sets up everything from a fresh clone: system packages, the engines in
# resources/, the interface's node modules and build, and the native build.
# Safe to run again: each step skips what is already in place.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"

source scripts/common.sh

step "System packages"
bash scripts/install_system_packages.sh

step "Engines (resources/binaries, resources/py)"
bash scripts/install_engines.sh

if [[ -f ui/package.json ]]; then
  step "Interface (ui/)"
  (cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; } && npm run --silent build)
fi

step "Native build ($build_dir)"
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir"

step "Test readers ($build_dir/test-readers)"
bash scripts/install_test_readers.sh "$build_dir"
echo
echo "Set-up complete. Built into $build_dir/bin."
