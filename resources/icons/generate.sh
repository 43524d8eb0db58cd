#!/usr/bin/env bash
# Draws the application emblem (a rounded tile with a 2x2 grid of map tiles,
# one highlighted) and writes every icon size the package ships.
# Needs ImageMagick 6 and python3. Run from anywhere; writes beside itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

master="$work/master.png"
convert \( -size 1024x1024 gradient:'#2a86a6-#123c5a' \) \
  \( -size 1024x1024 xc:black -fill white -draw 'roundrectangle 40,40 984,984 200,200' \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  -fill '#e8f1f5' -draw 'roundrectangle 212,212 500,500 40,40' \
  -fill '#e8f1f5' -draw 'roundrectangle 524,524 812,812 40,40' \
  -fill '#e8f1f5' -draw 'roundrectangle 212,524 500,812 40,40' \
  -fill '#f2a33a' -draw 'roundrectangle 524,212 812,500 40,40' \
  "$master"

size() { convert "$master" -filter Lanczos -resize "$1x$1" -strip -define png:color-type=6 "PNG32:$2"; }
size 32 "$here/32x32.png"
size 128 "$here/128x128.png"
size 256 "$here/128x128@2x.png"
for s in 16 48 64 512; do size "$s" "$work/$s.png"; done
cp "$here/32x32.png" "$work/32.png"; cp "$here/128x128.png" "$work/128.png"; cp "$here/128x128@2x.png" "$work/256.png"

convert "$work/16.png" "$work/32.png" "$work/48.png" "$work/64.png" "$work/128.png" "$work/256.png" "$here/icon.ico"

# .icns: a header and one PNG-coded entry per size.
python3 - "$work" "$here/icon.icns" <<'PY'
import struct, sys, pathlib
work, out = pathlib.Path(sys.argv[1]), sys.argv[2]
entries = [(b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512), (b"ic11", 32), (b"ic12", 64), (b"ic13", 256), (b"ic14", 512)]
body = b""
for kind, px in entries:
    data = (work / f"{px}.png").read_bytes()
    body += kind + struct.pack(">I", len(data) + 8) + data
pathlib.Path(out).write_bytes(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
