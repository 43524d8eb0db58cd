#!/usr/bin/env bash
# The Debian package on a clean Debian 12, as a user gets it:
#
#   bash scripts/test_package.sh
#
# 1. builds the package (scripts/package.sh, lintian included) and checks its
#    metadata and file list; builds it a second time from the same commit in
#    a fresh build folder and compares the two files byte for byte;
# 2. makes a clean Debian 12 with debootstrap from Debian's archive (the
#    result is cached as a tarball in ~/.cache/orvane-setup/package-test);
# 3. inside it: installs a lower Debian revision with apt (which fetches the
#    dependencies), converts as root, upgrades to the built package,
#    reinstalls it, removes it and checks nothing of it is left; installs it
#    again (dependencies present) and times that and the first conversion;
#    then, as an ordinary user, inspects and converts a sample of every kind
#    (kinds this build does not convert yet are reported as skipped; the
#    vector archives are verified and decoded by the installed engines),
#    checks the engines' versions, the venv and starts the window on a private X server, whose picture is
#    kept; finally purges the package and checks again.
#
# Needs root (chroot, mounts). Every mount is undone on every path.
# The Debian mirrors are those of the machine's own apt sources unless
# ORVANE_DEBIAN_MIRROR (and ORVANE_DEBIAN_SECURITY_MIRROR) are set;
# ORVANE_PACKAGE_TEST_DEB=FILE tests a package already built (no builds then);
# ORVANE_PACKAGE_TEST_KEEP=DIR keeps the package and the screenshot in DIR
# (default: the cache folder's last-run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/package_lib.sh
[[ $(id -u) -eq 0 ]] || die "this test needs root (debootstrap, chroot and mounts)"

suite=bookworm
mirror="$(debian_mirror main)"
security_mirror="$(debian_mirror security)"
arch="$(dpkg --print-architecture)"
cache="$setup_cache/package-test"
tarball="$cache/debian-$suite-$arch-minbase.tar"
data="$root/../shared/data"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-package-test.XXXXXX")"
chroot_dir="$work/chroot"
keep="${ORVANE_PACKAGE_TEST_KEEP:-$cache/last-run}"
mkdir -p "$cache" "$keep"

# Each kind: label, sample (below the shared data), output format. A kind
# that this build's inspection calls unsupported is skipped and said so.
kinds=(
  "GeoTIFF to COG|geotiff/utmsmall.tif|cog"
  "GeoTIFF to PMTiles|geotiff/utmsmall.tif|pmtiles"
  "MBTiles|mbtiles/world_l1.mbtiles|pmtiles"
  ".tpkx|tpkx/Usa_lod5.tpkx|pmtiles"
  ".tpk|tpk/states_filled.tpk|pmtiles"
  "tileset folder|3dtiles/folders/Tileset|3tz"
  ".3tz|3dtiles/3tz/tileset.3tz|3tz"
  "LAS|las/autzen-utm.las|3tz"
  "LAZ|las/simple.copc.laz|3tz"
  "GeoPackage|vector/test_gpkg_nulls.gpkg|pmtiles"
  "Shapefile|vector/naturalearth_lowres/naturalearth_lowres.shp|pmtiles"
)
# Vector samples: the layer each one's archive must hold.
declare -A vector_layer=(
  [vector/test_gpkg_nulls.gpkg]=test_gpkg_nulls
  [vector/naturalearth_lowres/naturalearth_lowres.shp]=naturalearth_lowres
)

mounts=()
xvfb_pid=""
cleanup() {
  local status=$? i
  cp "$work"/out1/*.lintian.txt "$keep/" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  # Processes left inside the chroot (the window, a hung engine) go first.
  if [[ -d "$chroot_dir/proc" ]]; then
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      [[ "$(readlink "/proc/$pid/root" 2>/dev/null)" == "$chroot_dir" ]] && kill -9 "$pid" 2>/dev/null || true
    done
  fi
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  if findmnt -rn -o TARGET | grep -qF "$work/"; then
    echo "test_package.sh: mounts below $work remain; it is left in place" >&2
  else
    rm -rf "$work"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail=0
check() {  # check TEXT COMMAND...: a named check that fails the test but not the run
  if "${@:2}"; then echo "  ok    $1"; else echo "  FAIL  $1"; fail=1; fi
}
in_root() { chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@"; }
as_user() { chroot --userspec=tester:tester "$chroot_dir" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester LC_ALL=C.UTF-8 "$@"; }
apt_in() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }
apt_logged() {  # apt_logged ARGS...: apt-get with its output in the log, shown on failure
  if ! apt_in "$@" >"$work/apt-step.log" 2>&1; then tail -n 20 "$work/apt-step.log" | sed 's/^/        /'; return 1; fi
  cat "$work/apt-step.log" >>"$work/apt.log"
}

# --- 1. the package, twice --------------------------------------------------
started="$(date +%s.%N)"
mkdir -p "$work/out1"
if [[ -n "${ORVANE_PACKAGE_TEST_DEB:-}" ]]; then
  step "Package given: $ORVANE_PACKAGE_TEST_DEB (not built, second build skipped)"
  given="$ORVANE_PACKAGE_TEST_DEB"
  cp "$given" "$work/out1/$(dpkg-deb -f "$given" Package)_$(dpkg-deb -f "$given" Version)_$(dpkg-deb -f "$given" Architecture).deb"
else
  step "Package build"
  bash scripts/package.sh --out "$work/out1"
fi
deb="$(echo "$work"/out1/*.deb)"
[[ -f "$deb" ]] || die "scripts/package.sh made no package"
name="$(basename "$deb")"
version="$(dpkg-deb -f "$deb" Version)"
cmake_version="$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

step "Package metadata and file list"
contents="$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|\(.\)/$|\1|')"
listing="$work/contents.txt"
printf '%s\n' "$contents" >"$listing"
check "version $version is CMake's $cmake_version with a revision" [ "${version%-*}" = "$cmake_version" ]
check "name is orvane-tile-converter_${version}_$arch.deb" [ "$name" = "orvane-tile-converter_${version}_$arch.deb" ]
for field in Maintainer Section Description Installed-Size; do
  check "field $field set" test -n "$(dpkg-deb -f "$deb" "$field")"
done
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 python3.11; do
  check "Depends names $dep" grep -qE "(^|, )$dep( |,|$)" <<<"$depends"
done
check "Depends names nothing of the GDAL bundle's own (trixie) glibc" bash -c '! grep -q "libc6 (>= 2.4[0-9]" <<<"$1"' _ "$depends"
for path in /usr/bin/orvane-tile-converter /usr/bin/orvane-tiles /opt/orvane-tile-converter/bin/orvane-tiles \
  /usr/share/applications/com.orvane.TileConverter.desktop /usr/share/icons/hicolor/256x256/apps/com.orvane.TileConverter.png \
  /usr/share/man/man1/orvane-tiles.1.gz /usr/share/doc/orvane-tile-converter/copyright \
  /usr/share/bash-completion/completions/orvane-tiles \
  /opt/orvane-tile-converter/share/orvane-tile-converter/binaries/gdal/bin/gdalinfo \
  /opt/orvane-tile-converter/share/orvane-tile-converter/binaries/pmtiles \
  /opt/orvane-tile-converter/share/orvane-tile-converter/binaries/py3d/bin/python3; do
  check "holds $path" grep -qxF "$path" <<<"$contents"
done
# The vector engines, each with its launcher, and their Debian copyright files.
gdal_root=/opt/orvane-tile-converter/share/orvane-tile-converter/binaries/gdal
for tool in ogr2ogr ogrinfo tippecanoe tile-join tippecanoe-decode; do
  check "holds $gdal_root/bin/$tool" grep -qxF "$gdal_root/bin/$tool" <<<"$contents"
done
for package in gdal-bin tippecanoe; do
  check "holds the copyright file of $package" grep -qxF "$gdal_root/share/doc/$package/copyright" <<<"$contents"
done
check "holds no pip, setuptools, tests or headers" bash -c '! grep -qE "/site-packages/(pip|setuptools)/|/tests/|\.h$" "$1"' _ "$listing"
check "holds a compiled file for each Python module" bash -c '
  py=$(grep -cE "/site-packages/.*\.py$" "$1"); pyc=$(grep -cE "/site-packages/.*\.cpython-3[0-9]+\.pyc$" "$1")
  [ "$py" -gt 0 ] && [ "$py" -eq "$pyc" ]' _ "$listing"
check "no maintainer script but prerm" bash -c '[ "$(dpkg-deb --ctrl-tarfile "$1" | tar -t | sed "s|^\./||" | grep -vE "^(control|md5sums|)$")" = prerm ]' _ "$deb"

if [[ -z "${ORVANE_PACKAGE_TEST_DEB:-}" ]]; then
step "Second build from the same commit (fresh build folder)"
ORVANE_PACKAGE_BUILD_DIR="$work/build2" bash scripts/package.sh --out "$work/out2" --no-lintian >"$work/build2.log" 2>&1 ||
  { tail -n 30 "$work/build2.log"; die "the second package build failed"; }
if cmp -s "$deb" "$work/out2/$name"; then
  echo "  ok    the two packages are identical (sha256 $(sha256sum "$deb" | cut -c1-16)…)"
else
  echo "  FAIL  the two packages differ:"
  for d in 1 2; do mkdir -p "$work/x$d" && dpkg-deb -x "$work/out$d/$name" "$work/x$d"; done
  diff <(cd "$work/x1" && find . -printf '%p %m %l\n' | sort) <(cd "$work/x2" && find . -printf '%p %m %l\n' | sort) | head -n 20 || true
  diff <(cd "$work/x1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) \
    <(cd "$work/x2" && find . -type f -print0 | sort -z | xargs -0 sha256sum) | head -n 20 || true
  rm -rf "$work/x1" "$work/x2"
  fail=1
fi
rm -rf "$work/build2" "$work/out2"
fi

# A lower Debian revision of the same version, to upgrade from.
lower_version="${version%-*}-0"
lower="$work/out1/orvane-tile-converter_${lower_version}_$arch.deb"
dpkg-deb -R "$deb" "$work/lower"
sed -i "s/^Version: .*/Version: $lower_version/" "$work/lower/DEBIAN/control"
dpkg-deb --root-owner-group -Znone --build "$work/lower" "$lower" >/dev/null
rm -rf "$work/lower"

# --- 2. a clean Debian 12 ---------------------------------------------------
step "Clean Debian $suite"
if [[ ! -f "$tarball" ]]; then
  echo "  debootstrap $suite from $mirror (cached afterwards in $tarball)"
  mkdir -p "$work/boot"
  debootstrap --variant=minbase --arch="$arch" --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    "$suite" "$work/boot" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log"; die "debootstrap of Debian $suite failed"; }
  findmnt -rn -o TARGET | grep -qF "$work/boot" && die "debootstrap left mounts below $work/boot"
  rm -rf "$work/boot/var/cache/apt/archives/"*.deb
  tar -C "$work/boot" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$work/boot"
fi
mkdir -p "$chroot_dir"
tar -C "$chroot_dir" -xf "$tarball"
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
mount_in() {  # mount_in TARGET MOUNT-ARGS...
  mount "${@:2}" "$chroot_dir$1"
  mounts+=("$chroot_dir$1")
}
mount_in /proc -t proc proc
mount_in /sys -t sysfs sysfs
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777 tmpfs
mkdir -p "$chroot_dir/tmp/.X11-unix" /tmp/.X11-unix
mount_in /tmp/.X11-unix --bind /tmp/.X11-unix
printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
  "$mirror" "$suite" "$mirror" "$suite" "$security_mirror" "$suite" >"$chroot_dir/etc/apt/sources.list"
apt_in update >/dev/null
in_root useradd -m -s /bin/bash tester
mkdir -p "$chroot_dir/pkg" "$chroot_dir/home/tester/samples"
cp "$deb" "$lower" "$chroot_dir/pkg/"
for entry in "${kinds[@]}"; do
  IFS='|' read -r _ sample _ <<<"$entry"
  [[ -e "$data/$sample" ]] || die "sample missing: $data/$sample"
  mkdir -p "$chroot_dir/home/tester/samples/$(dirname "$sample")"
  cp -r "$data/$sample" "$chroot_dir/home/tester/samples/$sample"
  # A Shapefile comes with its companions (.shx, .dbf, .prj, .cpg).
  if [[ "$sample" == *.shp ]]; then
    cp "$data/${sample%.shp}".* "$chroot_dir/home/tester/samples/$(dirname "$sample")/"
  fi
done
in_root chown -R tester:tester /home/tester

package_files() {  # the package's paths that are not shared folders
  grep -vxE '/|/opt|/usr|/usr/bin|/usr/share|/usr/share/(applications|doc|icons|icons/hicolor|icons/hicolor/[0-9x]+|icons/hicolor/[0-9x]+/apps|man|man/man1|lintian|lintian/overrides|bash-completion|bash-completion/completions)' <<<"$contents"
}
nothing_left() {
  local left
  left="$(package_files | while read -r path; do [[ -e "$chroot_dir$path" || -L "$chroot_dir$path" ]] && echo "$path"; done)"
  [[ -d "$chroot_dir/opt/orvane-tile-converter" ]] && left="$left /opt/orvane-tile-converter"
  if [[ -n "$left" ]]; then echo "  left behind: $(head -c 400 <<<"$left")"; return 1; fi
}
first_sample="/home/tester/samples/geotiff/utmsmall.tif"
convert_as() {  # convert_as root|user OUTDIR SAMPLE FORMAT
  local runner=in_root
  [[ "$1" == user ]] && runner=as_user
  "$runner" mkdir -p "$2"
  if ! "$runner" orvane-tiles convert "$3" --to "$4" --out "$2" </dev/null >"$work/convert.log" 2>&1; then
    tail -n 10 "$work/convert.log" | sed 's/^/        /'
    return 1
  fi
}

# vector_layer_in ARCHIVE LAYER: the archive's tile 0/0/0, decoded by the
# installed tippecanoe-decode, holds features of LAYER.
vector_layer_in() {
  as_user "$gdal_root/bin/tippecanoe-decode" "$1" 0 0 0 >"$work/decoded.json" 2>"$work/decode.err" ||
    { tail -n 3 "$work/decode.err" | sed 's/^/        /'; return 1; }
  python3 -I - "$work/decoded.json" "$2" <<'EOF'
import json, sys
tile = json.load(open(sys.argv[1]))
layers = {layer["properties"]["layer"]: len(layer["features"]) for layer in tile["features"]}
if layers.get(sys.argv[2], 0) == 0:
    print("        layers in tile 0/0/0:", layers)
    sys.exit(1)
EOF
}

# --- 3. install, upgrade, reinstall, remove ---------------------------------
step "Installing revision $lower_version with apt (dependencies from the archive)"
t0="$(date +%s.%N)"
apt_in install "/pkg/$(basename "$lower")" >"$work/apt1.log" 2>&1 || { tail -n 30 "$work/apt1.log"; die "apt could not install the package"; }
echo "  installed with $(grep -c '^Setting up' "$work/apt1.log") packages in $(elapsed_since "$t0") s"
check "the window program is on the PATH" in_root test -x /usr/bin/orvane-tile-converter
check "installing ran no maintainer script of ours" bash -c '! grep -q "orvane-tile-converter.*postinst" "$1"' _ "$work/apt1.log"
grep '^Processing triggers for' "$work/apt1.log" | sed 's/^/  trigger: /'
# As root the engine may write caches into the venv; removal must take them.
root_run() {
  if in_root orvane-tiles inspect --json "$1" 2>/dev/null | grep -q '"code":"unsupported"'; then
    in_root /opt/orvane-tile-converter/share/orvane-tile-converter/binaries/py3d/bin/python3 -I -c 'import numba, py3dtiles, laspy, pyproj'
  else
    convert_as root /root/out "$1" 3tz
  fi
}
check "the point-cloud engine run as root (its conversion, or its imports where this build does not convert clouds)" \
  root_run /home/tester/samples/las/autzen-utm.las
check "upgrade from $lower_version to $version" apt_logged install "/pkg/$name"
check "installed version is $version" bash -c '[ "$(chroot "$1" dpkg-query -W -f="\${Version}" orvane-tile-converter)" = "$2" ]' _ "$chroot_dir" "$version"
check "reinstall of $version" apt_logged install --reinstall "/pkg/$name"
convert_as root /root/out "$first_sample" cog >/dev/null 2>&1 || true
check "removal" apt_logged remove orvane-tile-converter
check "removal left no file of the package" nothing_left

step "Install with the dependencies present, then the first conversion"
t0="$(date +%s.%N)"
apt_in install "/pkg/$name" >"$work/apt2.log" 2>&1 || { tail -n 30 "$work/apt2.log"; die "apt could not install the package again"; }
t1="$(date +%s.%N)"
grep '^Processing triggers for' "$work/apt2.log" | sed 's/^/  trigger: /'
check "first conversion (GeoTIFF to COG, as a user)" convert_as user /home/tester/first "$first_sample" cog
t2="$(date +%s.%N)"
printf '  apt install %s s + first conversion %s s = %s s from apt install to the first conversion\n' \
  "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')" \
  "$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.1f", b - a }')" "$(elapsed_since "$t0")"

# --- 4. as a user ------------------------------------------------------------
step "Every kind, as a user"
for entry in "${kinds[@]}"; do
  IFS='|' read -r label sample format <<<"$entry"
  path="/home/tester/samples/$sample"
  answer="$(as_user orvane-tiles inspect --json "$path" 2>&1)" || true
  code="$(sed -n 's/.*"validation":{"code":"\([a-z_]*\)".*/\1/p' <<<"$answer")"
  if [[ "$code" == unsupported ]]; then
    echo "  skip  $label: this build does not convert it yet ($(sed -n 's/.*"message":"\([^"]*\)".*/\1/p' <<<"$answer" | head -c 160))"
    continue
  fi
  check "inspect $label" grep -q '"validation":{"code":"ok"' <<<"$answer"
  out="/home/tester/out/${label//[^A-Za-z0-9]/_}"
  check "convert $label to $format" convert_as user "$out" "$path" "$format"
  check "$label gave an output file" bash -c '[ -n "$(find "$1" -type f -size +0 | head -n1)" ]' _ "$chroot_dir$out"
  if [[ -n "${vector_layer[$sample]:-}" ]]; then
    archive="$out/$(basename "${sample%.*}").pmtiles"
    check "$label: the installed pmtiles verifies the archive" as_user "$gdal_root/../pmtiles" verify "$archive"
    check "$label: the archive holds the vector layer ${vector_layer[$sample]}" \
      vector_layer_in "$archive" "${vector_layer[$sample]}"
  fi
done
versions="$(as_user orvane-tiles --version 2>&1)" || true
for engine in GDAL pmtiles py3dtiles tippecanoe; do
  check "orvane-tiles --version names $engine" grep -qE "^$engine [0-9]" <<<"$versions"
done
check "the copyright file names tippecanoe" grep -q "tippecanoe" "$chroot_dir/usr/share/doc/orvane-tile-converter/copyright"
check "the venv imports its packages from the installed place" as_user \
  /opt/orvane-tile-converter/share/orvane-tile-converter/binaries/py3d/bin/python3 -I -c \
  'import sys, numba, numpy, py3dtiles, laspy, lazrs, pyproj; assert laspy.LazBackend.Lazrs.is_available(); assert sys.prefix.startswith("/opt/orvane-tile-converter/")'
check "the man page opens" bash -c '[ -s "$1/usr/share/man/man1/orvane-tiles.1.gz" ]' _ "$chroot_dir"

step "The window under Xvfb"
Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp -ac 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || die "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(head -n1 "$work/display")"
as_user mkdir -p /tmp/tester-runtime
chmod 700 "$chroot_dir/tmp/tester-runtime"
setsid chroot --userspec=tester:tester "$chroot_dir" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester LC_ALL=C.UTF-8 \
  DISPLAY="$display" GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory XDG_RUNTIME_DIR=/tmp/tester-runtime \
  orvane-tile-converter >"$work/window.log" 2>&1 &
window_pid=$!
shown=""
for _ in $(seq 300); do
  shown="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Orvane Tile Converter$' 2>/dev/null | head -n1 || true)"
  [[ -n "$shown" ]] && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
check "the window opens" test -n "$shown"
if [[ -n "$shown" ]]; then
  sleep 4 # the page's first paint
  DISPLAY="$display" import -window root "$keep/window.png"
  echo "  screenshot: $keep/window.png"
  # A page that failed to load leaves the window one flat colour; the painted
  # interface (text, buttons, the drop zone) has hundreds.
  colours="$(convert "$keep/window.png" -format %k info: 2>/dev/null || echo 0)"
  echo "  colours on the screen: $colours"
  check "the window shows the painted interface" test "$colours" -gt 50
fi
kill -- "-$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true
[[ -z "$shown" ]] && sed 's/^/  window: /' "$work/window.log" | tail -n 20

step "Purge after conversions as root"
root_run /home/tester/samples/las/simple.copc.laz >/dev/null 2>&1 || true
check "purge" apt_logged purge orvane-tile-converter
check "purge left no file of the package" nothing_left

cp "$deb" "$keep/" 2>/dev/null || true
echo
if ((fail)); then echo "test_package.sh: FAILED (after $(elapsed_since "$started") s)"; exit 1; fi
echo "test_package.sh: passed in $(elapsed_since "$started") s"
