#!/usr/bin/env bash
# orvane-tiles convert over many small GeoTIFFs: --jobs at the number of
# cores and the default --jobs 1, against a shell loop running gdal_translate
# with the same COG options on the same files, all in one run.
#
#   bench/bench_cli_batch.sh [COUNT]    (default 200 files)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
tool="$build_dir/bin/orvane-tiles"
gdal="$root/resources/binaries/gdal"
count="${1:-200}"
cores="$(nproc)"
sample="$root/../shared/data/geotiff/RGB.byte.tif"

[[ -x "$tool" ]] || { echo "build orvane-tiles first (scripts/setup.sh)" >&2; exit 1; }
work="$(mktemp -d)"
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/loop" "$work/one" "$work/all"

# gdal_translate with the engines' environment, as the application sets it
# (only for the engine: the bundle's libraries are not for our own programs).
translate() {
  GDAL_DATA="$gdal/share/gdal" PROJ_DATA="$gdal/share/proj" PROJ_LIB="$gdal/share/proj" \
    LD_LIBRARY_PATH="$gdal/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$gdal/bin/gdal_translate" "$@"
}

# Small, different rasters: 256 x 256 windows of the sample at many offsets.
for ((i = 0; i < count; i++)); do
  translate -q -srcwin $((i % 40 * 5)) $((i / 40 * 5)) 256 256 \
    "$sample" "$work/in/tile_$i.tif" 2>/dev/null
done

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

loop() {
  for f in "$work"/in/*.tif; do
    translate -q -of COG -co COMPRESS=DEFLATE -co OVERVIEW_RESAMPLING=AVERAGE \
      -co NUM_THREADS=ALL_CPUS "$f" "$work/loop/$(basename "${f%.tif}")_cog.tif"
  done
}

t_loop="$(seconds loop)"
t_one="$(seconds "$tool" convert "$work"/in/*.tif --out "$work/one")"
t_all="$(seconds "$tool" convert "$work"/in/*.tif --jobs "$cores" --out "$work/all")"

made_one="$(ls "$work/one" | wc -l)"
made_all="$(ls "$work/all" | wc -l)"
[[ "$made_one" == "$count" && "$made_all" == "$count" ]] ||
  { echo "expected $count outputs, got $made_one and $made_all" >&2; exit 1; }

printf '%d GeoTIFFs (256 x 256 RGB) -> COG on %d cores\n' "$count" "$cores"
printf '  shell loop over gdal_translate      %7.2f s\n' "$t_loop"
printf '  orvane-tiles convert --jobs 1       %7.2f s   (%s x the loop)\n' "$t_one" "$(ratio "$t_one" "$t_loop")"
printf '  orvane-tiles convert --jobs %-3d     %7.2f s   (%s x faster than the loop; target >= 3 on 15 cores)\n' \
  "$cores" "$t_all" "$(ratio "$t_loop" "$t_all")"
