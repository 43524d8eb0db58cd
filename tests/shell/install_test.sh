#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed
# programs find their resources there: the layout, the engines (symbolic
# links in the Python environment kept), the desktop entry and icons, an
# installed orvane-tiles run and the installed window starting.
# Usage (inside with_xvfb.sh): install_test.sh BUILD_DIR SOURCE_DIR SAMPLE CLOSE_WINDOW
set -euo pipefail
build="$1" source="$2" sample="$3" close_window="$4"
prefix="$(mktemp -d)"
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT
fail=0
need() { [[ -e "$prefix/$1" ]] || { echo "FAIL: not installed: $1"; fail=1; }; }

cmake --install "$build" --prefix "$prefix" >/dev/null
res=share/orvane-tile-converter
need bin/orvane-tile-converter
need bin/orvane-tiles
need share/man/man1/orvane-tiles.1
need share/bash-completion/completions/orvane-tiles
need share/applications/com.orvane.TileConverter.desktop
for size in 32x32 128x128 256x256; do need "share/icons/hicolor/$size/apps/com.orvane.TileConverter.png"; done
for part in binaries py; do
  [[ -d "$source/resources/$part" ]] && need "$res/$part"
done
if [[ -d "$source/resources/binaries/gdal/bin" ]]; then
  for tool in gdalinfo gdal_translate gdalwarp gdaladdo ogrinfo ogr2ogr tippecanoe tile-join tippecanoe-decode; do
    [[ -x "$prefix/$res/binaries/gdal/bin/$tool" ]] || { echo "FAIL: $tool not executable"; fail=1; }
  done
fi
if [[ -d "$source/resources/binaries/py3d" ]]; then
  want="$(cd "$source/resources/binaries/py3d" && find . -type l | sort)"
  got="$(cd "$prefix/$res/binaries/py3d" && find . -type l | sort)"
  [[ "$want" == "$got" ]] || { echo "FAIL: symbolic links in the Python environment changed"; fail=1; }
  [[ -x "$prefix/$res/binaries/py3d/bin/python3" ]] || { echo "FAIL: py3d python3 not executable"; fail=1; }
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/com.orvane.TileConverter.desktop" || fail=1
fi

# The installed command-line tool inspects with the installed engines.
if [[ -x "$prefix/bin/orvane-tiles" ]]; then
  out="$("$prefix/bin/orvane-tiles" inspect "$sample" 2>&1)" || { echo "FAIL: installed orvane-tiles inspect: $out"; fail=1; }
  grep -q '"geotiff"' <<<"$out" || { echo "FAIL: installed orvane-tiles inspect answered: $out"; fail=1; }
  # A point cloud: the installed interpreter runs the installed script.
  need "$res/py/ov_pointcloud.py"
  if [[ -x "$prefix/$res/binaries/py3d/bin/python3" ]]; then
    cloud="$source/../shared/data/las/autzen-utm.las"
    out="$("$prefix/bin/orvane-tiles" inspect "$cloud" 2>&1)" || { echo "FAIL: installed orvane-tiles inspect of a cloud: $out"; fail=1; }
    grep -q '1,065 points' <<<"$out" || { echo "FAIL: installed orvane-tiles inspect of a cloud answered: $out"; fail=1; }
  fi
fi

# The installed window starts and shows its title; closing it ends the process.
window_starts() {  # window_starts LABEL
  "$prefix/bin/orvane-tile-converter" >/dev/null 2>&1 &
  app_pid=$!
  local shown=""
  for _ in $(seq 300); do
    shown="$(xdotool search --onlyvisible --name '^Orvane Tile Converter$' 2>/dev/null | head -n1 || true)"
    [[ -n "$shown" ]] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z "$shown" ]]; then echo "FAIL: the installed window did not appear ($1)"; fail=1; return; fi
  "$close_window" "$shown"
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then echo "FAIL: the process outlived its window ($1)"; fail=1; fi
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
window_starts "with engines"

# Without the engines the window still starts; only engine work would fail.
rm -rf "${prefix:?}/$res/binaries"
window_starts "without engines"
exit $fail
