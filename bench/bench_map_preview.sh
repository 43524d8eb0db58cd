#!/usr/bin/env bash
# Map preview in the real window: time from pressing "Preview" to the first
# tile of a ~100 MB PMTiles drawn (median of several runs), printed beside the
# time the same page takes to draw one plain image of the map's size. Goal:
# under 500 ms and at most 3 times the plain image. The input is made in the
# benchmarks' own folder under ~/.cache and converted by the window itself.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${ORVANE_BUILD_DIR:-$root/build}"
work="$HOME/.cache/orvane-bench/map-preview"
mkdir -p "$work"
[[ -s "$work/bench.mbtiles" ]] || python3 "$root/bench/map_preview_archive.py" "$work/bench.mbtiles"
rm -f "$work/bench.pmtiles"
ORVANE_TEST_DROP_PATHS="[\"$work/bench.mbtiles\"]" \
  "$root/tests/shell/with_xvfb.sh" "$build_dir/bin/orvane-shell-test-runner" --timeout 280 \
  "$root/tests/shell/js/map_bench.js" >"$work/out" 2>"$work/err" || { cat "$work/out" "$work/err"; exit 1; }
rm -f "$work/bench.pmtiles"
python3 - "$work/out" <<'PY'
import json, sys
line = next(l for l in open(sys.argv[1]) if l.startswith("RESULT "))
r = json.loads(line[len("RESULT "):])
print(f"archive {r['archiveMB']:.1f} MB; first open (loads the panel's code) {r['firstOpenMs']:.0f} ms")
print(f"Preview to first tile painted: median {r['previewMedianMs']:.0f} ms (goal < 500 ms)")
print(f"one plain image ({r['plainImageBytes'] / 1024:.0f} kB PNG of the map's size) painted: median {r['plainImageMedianMs']:.0f} ms")
print(f"ratio {r['ratio']:.2f} (goal <= 3)")
print(f"  to the frame that paints them (paint itself not counted): first tile {r['previewFrameMedianMs']:.0f} ms,"
      f" plain image {r['plainImageFrameMedianMs']:.0f} ms, ratio {r['previewFrameMedianMs'] / r['plainImageFrameMedianMs']:.2f}")
print(f"  of which: map and world outlines built {r['mapBuiltMedianMs']:.0f} ms, archive header read {r['archiveOpenedMedianMs']:.0f} ms")
PY
