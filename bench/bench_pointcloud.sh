#!/usr/bin/env bash
# Point clouds to .3tz: the whole conversion through orvane-tiles (the
# point-cloud script, the tileset's inspection and packing) against
# py3dtiles' own command line with the same settings (output in EPSG:4978,
# longitude in X, colours when the file has them, its default worker count)
# on the same file in the same run, for the 698k-point sample and a 10M-point
# cloud made here; then inspection of the 10M-point cloud against a
# 1,000-point one made the same way.
#
#   bench/bench_pointcloud.sh [POINTS]    (default 10000000)
#
# Targets: the whole conversion costs at most 10 % more than py3dtiles alone;
# inspecting the large cloud takes at most 1.5 times as long as the small one.
#
# py3dtiles is installed for this benchmark into its own venv under
# ~/.cache/orvane-bench/py3dtiles (the same pinned wheels as the engine), and
# the generated clouds are kept beside it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/timing.bash
source "$root/bench/timing.bash"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
tool="$build_dir/bin/orvane-tiles"
points="${1:-10000000}"
sample="$root/../shared/data/las/las_with_several_extra_byte_bloc.laz"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvane-bench/py3dtiles"
peer_venv="$cache/venv"

[[ -x "$tool" ]] || { echo "build orvane-tiles first (scripts/setup.sh)" >&2; exit 1; }
[[ -x "$root/resources/binaries/py3d/bin/python3" ]] || { echo "install the engines first (scripts/setup.sh)" >&2; exit 1; }

if [[ ! -x "$peer_venv/bin/py3dtiles" ]]; then
  echo "installing py3dtiles for the comparison into $peer_venv"
  rm -rf "$peer_venv"
  mkdir -p "$cache"
  /usr/bin/python3 -m venv "$peer_venv"
  "$peer_venv/bin/python3" -m pip install -q --require-hashes --only-binary=:all: --no-input \
    --disable-pip-version-check -r "$root/scripts/py3d-requirements.txt"
fi
peer_python="$peer_venv/bin/python3"

work="$(mktemp -d)"
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT

# A synthetic survey in Lambert-93 near Orléans: gentle terrain with colours,
# written in chunks so memory stays small. Kept in the cache by point count.
make_cloud() {  # make_cloud COUNT PATH
  [[ -f "$2" ]] && return
  "$peer_python" -I - "$1" "$2.part" <<'EOF'
import sys
import laspy, numpy as np, pyproj
count, path = int(sys.argv[1]), sys.argv[2]
header = laspy.LasHeader(point_format=7, version="1.4")
header.scales = [0.001, 0.001, 0.001]
header.offsets = [620000.0, 6750000.0, 100.0]
header.add_crs(pyproj.CRS.from_epsg(2154))
rng = np.random.default_rng(7)
with laspy.open(path, mode="w", header=header, do_compress=False) as out:
    left = count
    while left:
        n = min(left, 1_000_000)
        x = rng.uniform(0, 2000, n)
        y = rng.uniform(0, 2000, n)
        chunk = laspy.ScaleAwarePointRecord.zeros(n, header=header)
        chunk.x = 620000 + x
        chunk.y = 6750000 + y
        chunk.z = 100 + 8 * np.sin(x / 150) * np.cos(y / 210) + rng.normal(0, 0.1, n)
        chunk.red = (x / 2000 * 65535).astype(np.uint16)
        chunk.green = (y / 2000 * 65535).astype(np.uint16)
        chunk.blue = np.full(n, 30000, np.uint16)
        out.write_points(chunk)
        left -= n
EOF
  mv "$2.part" "$2"
}

# The sample decompressed: py3dtiles' own command line waits forever on a LAZ
# with colours (its forked workers find the LAZ decoder's thread pool without
# threads), so the comparison on that sample runs on the same points as LAS.
make_las_copy() {  # make_las_copy LAZ LAS
  [[ -f "$2" ]] && return
  "$peer_python" -I -c 'import sys, laspy; laspy.read(sys.argv[1]).write(sys.argv[2], do_compress=False)' "$1" "$2.part"
  mv "$2.part" "$2"
}


ours() {  # ours INPUT: orvane-tiles convert into a fresh folder
  local out="$work/ours"
  rm -rf "$out" && mkdir -p "$out"
  local kind="${1##*.}"
  "$tool" convert "{\"id\":\"b\",\"inputPath\":\"$1\",\"kind\":\"$kind\",\"outputFormat\":\"3tz\",\"outputDir\":\"$out\",\"reproject\":false}"
}

peer() {  # peer INPUT: py3dtiles convert with the settings the script uses
  local out="$work/peer"
  rm -rf "$out"
  local rgb=()
  if [[ "$(has_rgb "$1")" != True ]]; then rgb=(--no-rgb); fi
  "$peer_venv/bin/py3dtiles" convert "$1" --out "$out" --srs_out 4978 --pyproj-always-xy "${rgb[@]}"
}

has_rgb() { "$peer_python" -I -c 'import sys, laspy; print("red" in laspy.open(sys.argv[1]).header.point_format.dimension_names)' "$1"; }
count_of() { "$peer_python" -I -c 'import sys, laspy; print(laspy.open(sys.argv[1]).header.point_count)' "$1"; }


# compare LABEL INPUT ROUNDS: runs of both in turn, medians, points per second
compare() {
  local label="$1" input="$2" rounds="$3" n ours_t=() peer_t=()
  n="$(count_of "$input")"
  # Each round swaps which runs first, so neither gains from the other's
  # cache or loses to a burst of load on the machine.
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      ours_t+=("$(seconds_of ours "$input")")
      peer_t+=("$(seconds_of peer "$input")")
    else
      peer_t+=("$(seconds_of peer "$input")")
      ours_t+=("$(seconds_of ours "$input")")
    fi
  done
  local o p
  o="$(printf '%s\n' "${ours_t[@]}" | median)"
  p="$(printf '%s\n' "${peer_t[@]}" | median)"
  awk -v l="$label" -v n="$n" -v o="$o" -v p="$p" -v r="$rounds" 'BEGIN {
    printf "%s, %d points, median of %d:\n", l, n, r
    printf "  orvane-tiles convert (script + inspection + packing): %7.2f s  %10.0f points/s\n", o, n / o
    printf "  py3dtiles convert (same settings)                   : %7.2f s  %10.0f points/s\n", p, n / p
    printf "  whole conversion / py3dtiles alone: %.3f (target <= 1.10) %s\n", o / p, (o / p <= 1.10 ? "met" : "NOT MET")
  }'
}

mkdir -p "$cache/clouds"
big="$cache/clouds/cloud_$points.las"
small="$cache/clouds/cloud_1000.las"
sample_las="$cache/clouds/$(basename "${sample%.laz}").las"
echo "preparing the clouds (kept in $cache/clouds)"
make_cloud "$points" "$big"
make_cloud 1000 "$small"
make_las_copy "$sample" "$sample_las"

# Warm-up: numba's caches of both venvs.
seconds_of ours "$small" >/dev/null
seconds_of peer "$small" >/dev/null

echo
echo "py3dtiles' command line on the LAZ sample itself (limit 60 s):"
start=$(date +%s)
# timeout signals its whole process group, the forked workers included.
if timeout 60 "$peer_venv/bin/py3dtiles" convert "$sample" --out "$work/peer-laz" --srs_out 4978 --pyproj-always-xy >/dev/null 2>&1; then
  echo "  finished in $(( $(date +%s) - start )) s"
else
  echo "  did not finish within 60 s (stopped)"
fi
laz_t="$(seconds_of ours "$sample")"
awk -v t="$laz_t" -v n="$(count_of "$sample")" 'BEGIN { printf "  orvane-tiles convert of the LAZ: %.2f s  %.0f points/s\n", t, n / t }'

echo
compare "698k-point sample (as LAS)" "$sample_las" 3
echo
compare "synthetic cloud" "$big" 3

echo
inspect_runs() {  # inspect_runs PATH ROUNDS: median seconds of orvane-tiles inspect
  for ((i = 0; i < $2; i++)); do seconds_of "$tool" inspect "$1"; echo; done | median
}
for ((i = 0; i < 2; i++)); do "$tool" inspect "$small" >/dev/null; done
small_t="$(inspect_runs "$small" 7)"
big_t="$(inspect_runs "$big" 7)"
awk -v s="$small_t" -v b="$big_t" -v n="$points" -v bytes="$(stat -c %s "$big")" 'BEGIN {
  printf "inspect (orvane-tiles inspect, median of 7):\n"
  printf "  1,000 points      : %.3f s\n", s
  printf "  %d points (%.0f MB): %.3f s\n", n, bytes / 1e6, b
  printf "  large / small: %.2f (target <= 1.5) %s\n", b / s, (b / s <= 1.5 ? "met" : "NOT MET")
}'
