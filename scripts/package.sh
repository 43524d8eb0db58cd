#!/usr/bin/env bash
# Builds the Debian package orvane-tile-converter_VERSION-REVISION_ARCH.deb.
#
#   bash scripts/package.sh [--out DIR] [--no-lintian]
#
# The programs are built in their own build folder (build-package, or
# ORVANE_PACKAGE_BUILD_DIR) with Debian's hardening flags, installed with
# `cmake --install` into a staging root and laid out there:
#
#   /opt/orvane-tile-converter/bin/...          the window and orvane-tiles
#   /opt/orvane-tile-converter/share/orvane-tile-converter/
#                                               the engines (found through
#                                               <bin>/../share/orvane-tile-converter)
#   /usr/bin/orvane-tile-converter, orvane-tiles links to the above
#   /usr/share/applications, icons/hicolor, man/man1, doc/orvane-tile-converter
#
# Everything that is trimmed (pip, setuptools, tests, caches, headers,
# documentation other than licences) is trimmed in the staging root;
# resources/ is never changed. The version is CMake's project version, the
# Debian revision ORVANE_DEBIAN_REVISION (default 1), the maintainer
# "$DEBFULLNAME <$DEBEMAIL>" when both are set. SOURCE_DATE_EPOCH (default:
# the last commit's time) stamps every file, so two builds of one commit give
# the same package.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/package_lib.sh

out_dir="$root"
run_lintian=yes
while (($#)); do
  case "$1" in
    --out) out_dir="$(mkdir -p "$2" && cd "$2" && pwd)"; shift 2 ;;
    --no-lintian) run_lintian=no; shift ;;
    *) die "unknown argument: $1 (usage: package.sh [--out DIR] [--no-lintian])" ;;
  esac
done

build_dir="${ORVANE_PACKAGE_BUILD_DIR:-$root/build-package}"
revision="${ORVANE_DEBIAN_REVISION:-1}"
prefix=/opt/orvane-tile-converter
res_rel=share/orvane-tile-converter
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
export LC_ALL=C.UTF-8 TZ=UTC
umask 022
jobs="$(nproc)"; ((jobs > 6)) && jobs=6

started="$(date +%s.%N)"
step "Prerequisites (system packages, engines, interface)"
bash scripts/install_system_packages.sh
bash scripts/install_engines.sh
(cd ui && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; } && npm run --silent build)

step "Build ($build_dir)"
# Debian's build flags with every hardening feature; the source and build
# folders are mapped away so that no build path ends up in a binary.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
map="-ffile-prefix-map=$root=. -ffile-prefix-map=$build_dir=build"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS) $map"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS) $map"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
build_log="$build_dir/package-build.log"
mkdir -p "$build_dir"
if ! cmake --build "$build_dir" -j "$jobs" >"$build_log" 2>&1; then
  grep -E 'error|FAILED' "$build_log" | head -n 40 >&2
  die "the build failed (whole log: $build_log)"
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[[ -n "$version" ]] || die "no project version in $build_dir/CMakeCache.txt"
arch="$(dpkg --print-architecture)"
deb_version="$version-$revision"
deb="$out_dir/orvane-tile-converter_${deb_version}_${arch}.deb"

step "Staging root"
work="$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
stage="$work/root"
DESTDIR="$stage" cmake --install "$build_dir" >/dev/null
opt="$stage$prefix"
res="$opt/$res_rel"
[[ -x "$opt/bin/orvane-tile-converter" && -x "$opt/bin/orvane-tiles" ]] || die "cmake --install left no programs in $prefix/bin"
[[ -d "$res/binaries/gdal" && -x "$res/binaries/pmtiles" && -d "$res/binaries/py3d" ]] ||
  die "cmake --install left no engines in $prefix/$res_rel/binaries"
sizes_before="$(part_sizes "$stage")"

lay_out_desktop_files "$stage" "$prefix"
strip_programs "$opt/bin"
venv="$res/binaries/py3d"
python_dep="$(fix_venv "$venv" "$stage")"
trim_venv "$venv"
compile_venv "$venv" "$stage"
check_venv "$venv"
write_docs "$stage" "$deb_version"

# Nothing may name the build machine's folders.
hits="$(grep -rlF -e "$root" -e "$build_dir" "$stage" || true)"
if [[ -n "$hits" ]]; then
  die "the staging root names the build folder in $(wc -l <<<"$hits") files, e.g.: $(head -n 5 <<<"$hits" | paste -sd ' ' -)"
fi

step "Package metadata"
depends="$(compute_depends "$opt/bin" "$venv" "$python_dep")"
maintainer="$(package_maintainer)"
normalise_tree "$stage"
installed_kib="$(installed_size "$stage")"
mkdir -p "$stage/DEBIAN"
sed -e "s|@VERSION@|$deb_version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
  -e "s|@INSTALLED_SIZE@|$installed_kib|" -e "s|@DEPENDS@|$depends|" packaging/control.in >"$stage/DEBIAN/control"
install -m 755 packaging/prerm "$stage/DEBIAN/prerm"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -print0 | sort -z | xargs -0 md5sum | sed 's|  \./|  |') >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
normalise_tree "$stage/DEBIAN"
sed 's/^/  /' "$stage/DEBIAN/control"

step "Building $(basename "$deb")"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --threads-max="$jobs" --build "$stage" "$deb" >/dev/null

print_sizes "$deb" "$stage" "$sizes_before"

if [[ "$run_lintian" == yes ]]; then
  step "lintian"
  run_lintian_on "$deb"
fi
echo
echo "Built $deb in $(elapsed_since "$started") s"
