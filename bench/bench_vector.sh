#!/usr/bin/env bash
# Vector data to vector PMTiles, all in one run on data made here:
#
# 1. a GeoJSON sequence of POINTS points and one of POLYGONS polygons:
#    orvane-tiles convert (inspection, the chain, the archive's centre fix)
#    against the bundled tippecanoe run directly with the options the chain
#    gives it (the archives must come out the same size);
# 2. the same data as GeoPackages: orvane-tiles convert against GDAL's own
#    vector-tile writer (ogr2ogr -f PMTiles) over the same zoom range, the one
#    tippecanoe chose for the sequence; both times and archive sizes;
# 3. orvane-tiles inspect of a GeoPackage of more than 1 GB.
#
#   bench/bench_vector.sh [POINTS] [POLYGONS]    (default 1000000 100000)
#
# Targets: the conversion of a sequence costs at most 1.05 times tippecanoe
# alone; the GeoPackage conversion is no slower than GDAL's writer; the large
# GeoPackage is inspected in under 1 s. GDAL's writer is stopped after
# ORVANE_BENCH_GDAL_LIMIT seconds (default 600) and reported as such.
#
# The data is made with the system's python3 and the bundled ogr2ogr and kept
# in ~/.cache/orvane-bench/vector by feature count.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/timing.bash
source "$root/bench/timing.bash"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
tool="$build_dir/bin/orvane-tiles"
gdal="$root/resources/binaries/gdal/bin"
pmtiles="$root/resources/binaries/pmtiles"
points="${1:-1000000}"
polygons="${2:-100000}"
gdal_limit="${ORVANE_BENCH_GDAL_LIMIT:-600}"
big_bytes="${ORVANE_BENCH_BIG_BYTES:-1100000000}"
rounds=3
cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvane-bench/vector"

[[ -x "$tool" ]] || { echo "build orvane-tiles first (scripts/setup.sh)" >&2; exit 1; }
[[ -x "$gdal/tippecanoe" && -x "$gdal/ogr2ogr" ]] || { echo "install the engines first (scripts/setup.sh)" >&2; exit 1; }

work="$(mktemp -d)"
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT

# Features over Europe with a few attributes: points, or polygons of 6 to 24
# corners a few hundred metres to a few kilometres across.
make_sequence() {  # make_sequence points|polygons COUNT PATH
  [[ -f "$3" ]] && return
  python3 -I - "$1" "$2" "$3.part" <<'EOF'
import math, random, sys
kind, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(7)
with open(path, "w") as out:
    for i in range(count):
        lon, lat = rng.uniform(-10.0, 30.0), rng.uniform(35.0, 60.0)
        if kind == "points":
            geometry = '{"type":"Point","coordinates":[%.6f,%.6f]}' % (lon, lat)
        else:
            corners, radius = rng.randint(6, 24), rng.uniform(0.002, 0.03)
            ring = []
            for k in range(corners):
                angle, r = 2 * math.pi * k / corners, radius * rng.uniform(0.6, 1.0)
                ring.append("[%.6f,%.6f]" % (lon + r * math.cos(angle) / math.cos(math.radians(lat)),
                                             lat + r * math.sin(angle)))
            ring.append(ring[0])
            geometry = '{"type":"Polygon","coordinates":[[%s]]}' % ",".join(ring)
        out.write('{"type":"Feature","properties":{"id":%d,"name":"feature %d","class":"%s","value":%.3f},'
                  '"geometry":%s}\n' % (i, i, "abc"[i % 3], rng.uniform(0, 1000), geometry))
EOF
  mv "$3.part" "$3"
}

make_gpkg() {  # make_gpkg SEQUENCE PATH
  [[ -f "$2" ]] && return
  rm -f "$2.part.gpkg"
  "$gdal/ogr2ogr" -f GPKG "$2.part.gpkg" "$1" >/dev/null
  mv "$2.part.gpkg" "$2"
}

# Both sequences appended to one GeoPackage, in two layers, until it holds
# more than 1 GB (ORVANE_BENCH_BIG_BYTES).
make_big_gpkg() {  # make_big_gpkg POINTS POLYGONS PATH
  [[ -f "$3" ]] && return
  local part="$3.part.gpkg"
  rm -f "$part"
  while [[ ! -f "$part" ]] || (($(stat -c %s "$part") < big_bytes)); do
    "$gdal/ogr2ogr" -f GPKG -append "$part" "$1" -nln points >/dev/null
    "$gdal/ogr2ogr" -f GPKG -append "$part" "$2" -nln areas >/dev/null
  done
  mv "$part" "$3"
}

size_of() { stat -c %s "$1"; }
max_zoom_of() { "$pmtiles" show "$1" | sed -n 's/^max zoom: //p'; }

ours() {  # ours INPUT [OPTIONS...]: orvane-tiles convert into $work/ours
  rm -rf "$work/ours" && mkdir -p "$work/ours"
  "$tool" convert "$1" --to pmtiles --out "$work/ours" "${@:2}"
}

# tippecanoe with the options the chain gives a GeoJSON sequence.
tippecanoe_alone() {  # tippecanoe_alone INPUT
  local stem
  stem="$(basename "${1%.*}")"
  rm -rf "$work/peer" && mkdir -p "$work/peer/tmp"
  "$gdal/tippecanoe" -o "$work/peer/$stem.pmtiles" -zg --drop-densest-as-needed --extend-zooms-if-still-dropping \
    -n "$stem" -t "$work/peer/tmp" -P -L "{\"file\":\"$1\",\"layer\":\"$stem\"}"
}

# compare_sequence LABEL INPUT: rounds of both in turn, medians, the ratio;
# leaves the max zoom tippecanoe chose in $chosen_zoom.
compare_sequence() {
  local label="$1" input="$2" stem ours_t=() peer_t=() i
  stem="$(basename "${input%.*}")"
  # Each round swaps which runs first, so neither gains from the other's
  # cache or loses to a burst of load on the machine.
  for ((i = 0; i < rounds; i++)); do
    if ((i % 2 == 0)); then
      ours_t+=("$(seconds_of ours "$input")")
      peer_t+=("$(seconds_of tippecanoe_alone "$input")")
    else
      peer_t+=("$(seconds_of tippecanoe_alone "$input")")
      ours_t+=("$(seconds_of ours "$input")")
    fi
  done
  chosen_zoom="$(max_zoom_of "$work/ours/$stem.pmtiles")"
  local o p
  o="$(printf '%s\n' "${ours_t[@]}" | median)"
  p="$(printf '%s\n' "${peer_t[@]}" | median)"
  awk -v l="$label" -v o="$o" -v p="$p" -v r="$rounds" -v z="$chosen_zoom" \
    -v os="$(size_of "$work/ours/$stem.pmtiles")" -v ps="$(size_of "$work/peer/$stem.pmtiles")" 'BEGIN {
    printf "%s, GeoJSON sequence, median of %d (zoom 0-%d chosen):\n", l, r, z
    printf "  orvane-tiles convert : %7.2f s  archive %6.1f MB\n", o, os / 1e6
    printf "  tippecanoe alone     : %7.2f s  archive %6.1f MB\n", p, ps / 1e6
    printf "  ours / tippecanoe: %.3f (target <= 1.05) %s\n", o / p, (o / p <= 1.05 ? "met" : "NOT MET")
  }'
}

# compare_gpkg LABEL GPKG ZOOM: ours (median of the rounds) against one run
# of GDAL's writer, stopped at the limit.
compare_gpkg() {
  local label="$1" input="$2" zoom="$3" stem ours_t=() i
  stem="$(basename "${input%.*}")"
  for ((i = 0; i < rounds; i++)); do ours_t+=("$(seconds_of ours "$input" --min-zoom 0 --max-zoom "$zoom")"); done
  local o g status=0 start end
  o="$(printf '%s\n' "${ours_t[@]}" | median)"
  rm -rf "$work/gdal" && mkdir -p "$work/gdal"
  start=$(date +%s%N)
  timeout "$gdal_limit" "$gdal/ogr2ogr" -f PMTiles "$work/gdal/$stem.pmtiles" "$input" \
    -dsco MINZOOM=0 -dsco MAXZOOM="$zoom" >/dev/null 2>&1 || status=$?
  end=$(date +%s%N)
  g="$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')"
  printf '%s, GeoPackage, zoom 0-%d:\n' "$label" "$zoom"
  awk -v o="$o" -v r="$rounds" -v os="$(size_of "$work/ours/$stem.pmtiles")" 'BEGIN {
    printf "  orvane-tiles convert (median of %d): %7.2f s  archive %6.1f MB\n", r, o, os / 1e6 }'
  if ((status == 124)); then
    awk -v o="$o" -v g="$g" 'BEGIN {
      printf "  ogr2ogr -f PMTiles                 : did not finish within %.0f s (stopped)\n", g
      printf "  GDAL / ours: more than %.1f (target: ours no slower) met\n", g / o }'
  elif ((status != 0)); then
    echo "  ogr2ogr -f PMTiles failed (status $status)"
  else
    awk -v o="$o" -v g="$g" -v gs="$(size_of "$work/gdal/$stem.pmtiles")" 'BEGIN {
      printf "  ogr2ogr -f PMTiles                 : %7.2f s  archive %6.1f MB\n", g, gs / 1e6
      printf "  GDAL / ours: %.2f (target: ours no slower) %s\n", g / o, (o <= g ? "met" : "NOT MET") }'
  fi
}

mkdir -p "$cache"
point_seq="$cache/points_$points.geojsons"
polygon_seq="$cache/polygons_$polygons.geojsons"
echo "preparing the data (kept in $cache)"
make_sequence points "$points" "$point_seq"
make_sequence polygons "$polygons" "$polygon_seq"
make_gpkg "$point_seq" "$cache/points_$points.gpkg"
make_gpkg "$polygon_seq" "$cache/polygons_$polygons.gpkg"
big="$cache/big_${points}_${polygons}_$big_bytes.gpkg"
make_big_gpkg "$point_seq" "$polygon_seq" "$big"

# Warm-up: the engines' libraries into the page cache.
seconds_of "$tool" inspect "$cache/polygons_$polygons.gpkg" >/dev/null

echo
compare_sequence "$points points" "$point_seq"
point_zoom="$chosen_zoom"
echo
compare_sequence "$polygons polygons" "$polygon_seq"
polygon_zoom="$chosen_zoom"
echo
compare_gpkg "$points points" "$cache/points_$points.gpkg" "$point_zoom"
echo
compare_gpkg "$polygons polygons" "$cache/polygons_$polygons.gpkg" "$polygon_zoom"

echo
inspect_t="$(for ((i = 0; i < 5; i++)); do seconds_of "$tool" inspect "$big"; echo; done | median)"
awk -v t="$inspect_t" -v bytes="$(size_of "$big")" 'BEGIN {
  printf "orvane-tiles inspect of a %.2f GB GeoPackage (2 layers), median of 5: %.3f s (target < 1 s) %s\n",
    bytes / 1e9, t, (t < 1 ? "met" : "NOT MET") }'
