#!/usr/bin/env bash
# Installs the engines into resources/. Each installer skips work already done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for part in gdal pmtiles py3d; do
  if [[ -f "$here/install_$part.sh" ]]; then
    bash "$here/install_$part.sh"
  fi
done
