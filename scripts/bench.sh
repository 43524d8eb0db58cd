#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Needs the set-up (scripts/setup.sh).
# Benchmarks measure against a baseline taken in the same run, so their ratios
# hold on a busy machine better than their absolute times.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
cd "$root"
# The raster benchmark's peers (rio pmtiles, rio cogeo) live in a venv of
# their own, never in the application.
peers="$HOME/.cache/orvane-bench/peers"
if [[ ! -x "$peers/bin/rio" ]]; then
  echo "installing the benchmark peers rio-pmtiles and rio-cogeo into $peers"
  python3 -m venv "$peers" && "$peers/bin/pip" install --quiet rio-pmtiles rio-cogeo ||
    echo "could not install the peers; bench_raster shows only the ratios against the old chain"
fi
# The PMTiles benchmark's .tpk peer, tpkutils, in a venv of its own.
tpkutils="$HOME/.cache/orvane-bench/tpkutils"
if [[ ! -x "$tpkutils/bin/python3" ]] || ! "$tpkutils/bin/python3" -c 'import tpkutils' 2>/dev/null; then
  echo "installing the benchmark peer tpkutils into $tpkutils"
  python3 -m venv "$tpkutils" && "$tpkutils/bin/pip" install --quiet tpkutils ||
    echo "could not install tpkutils; bench_pmtiles shows only the other peers"
fi
status=0

# The ZIP benchmark's peer, Info-ZIP's zip, unpacked from its Debian package
# into the benchmarks' own folder (not an application dependency).
zip_peer_dir="$HOME/.cache/orvane-bench/zip"
if [[ ! -x "$zip_peer_dir/usr/bin/zip" ]]; then
  mkdir -p "$zip_peer_dir"
  if (cd "$zip_peer_dir" && apt-get download zip >/dev/null && dpkg -x zip_*.deb . && rm -f zip_*.deb); then
    :
  else
    echo "bench: could not unpack the zip peer into $zip_peer_dir" >&2
  fi
fi
export ORVANE_ZIP_PEER="$zip_peer_dir/usr/bin/zip"

for bench in bench_step_progress bench_capture_overhead bench_inspect bench_cog bench_raster bench_tpk bench_tpkx bench_pmtiles bench_tileset_pack bench_tileset_files bench_shell bench_zip; do
  if [[ -x "$build_dir/bin/$bench" ]]; then
    printf '\n== %s\n' "$bench"
    "$build_dir/bin/$bench" || status=1
  fi
done
for script in bench/*.sh; do
  [[ -f "$script" ]] || continue
  printf '\n== %s\n' "$(basename "$script" .sh)"
  bash "$script" || status=1
done
if [[ -f ui/package.json ]]; then
  printf '\n== interface render benchmark\n'
  (cd ui && npm run --silent bench) || status=1
fi
exit $status
