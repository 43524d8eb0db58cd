#!/usr/bin/env bash
# Installs the GDAL command-line tools and tippecanoe (vector tiles) into
# resources/binaries/gdal as a relocatable bundle made from Debian 13
# ("trixie") packages.
#
# Debian 12's GDAL is too old (no .tpkx, no WebP tiles in MBTiles), so the
# packages come from trixie, fetched with the ordinary apt client through a
# private configuration (APT_CONFIG): its own sources list, lists, caches and
# an empty dpkg status. The host's apt sources, configuration and installed
# packages are never read or changed. The packages are unpacked into a
# scratch folder, the tools' shared-object closure is copied into lib/
# (glibc's own objects into lib/glibc), and each tool gets a launcher in bin/
# that execs the bundle's own loader.
#
# Layout:
#   bin/TOOL             sh launcher (same process id as the tool it starts)
#   libexec/TOOL         the real program
#   lib/                 shared objects; lib/glibc the C library and loader
#   lib/gdalplugins      GDAL's plugin folder (GDAL_DRIVER_PATH)
#   lib/libheif-plugins  libheif's plugin folder (LIBHEIF_PLUGIN_PATH)
#   share/gdal, share/proj
#   share/doc/PKG/copyright, PACKAGES.txt  what the bundle was made from
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_common.sh"

tools=(gdalinfo gdal_translate gdalwarp gdaladdo ogrinfo ogr2ogr tippecanoe tile-join tippecanoe-decode)
packages=(gdal-bin tippecanoe)
min_version="3.8"
suite="trixie"
target="$engines_dir/gdal"
stamp="$(stamp_of "${BASH_SOURCE[0]}")"

bundle_complete() {
  stamp_matches "$target" "$stamp" || return 1
  local tool
  for tool in "${tools[@]}"; do
    [[ -x "$target/bin/$tool" && -x "$target/libexec/$tool" ]] || return 1
  done
}

exit_if_complete gdal bundle_complete

started="$(date +%s.%N)"
echo "Installing GDAL from Debian $suite into $target"

for cmd in apt-get apt-cache dpkg dpkg-deb flock sha256sum; do
  command -v "$cmd" >/dev/null || die "this set-up needs '$cmd' (a Debian system) and cannot find it"
done

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[[ -r "$keyring" ]] || die "Debian's archive keyring is missing: $keyring (install the debian-archive-keyring package)"
# The keyring package ships each release's keys also as a file of their own.
[[ -f "/usr/share/keyrings/debian-archive-$suite-automatic.gpg" ]] ||
  die "the keyring $keyring does not know Debian $suite's archive key; update the debian-archive-keyring package"

arch="$(dpkg --print-architecture)"
case "$arch" in
  amd64) triplet=x86_64-linux-gnu; loader=ld-linux-x86-64.so.2 ;;
  arm64) triplet=aarch64-linux-gnu; loader=ld-linux-aarch64.so.1 ;;
  *) die "no GDAL bundle recipe for the architecture $arch" ;;
esac

# The mirrors the machine's own apt sources use, unless set.
mirror="$(debian_mirror main)"
security_mirror="$(debian_mirror security)"
note "mirror: $mirror (security: $security_mirror)"

# --- private apt configuration ---------------------------------------------
apt_home="$setup_cache/gdal-apt"
mkdir -p "$apt_home"/{etc/apt.conf.d,etc/preferences.d,etc/trusted.gpg.d,state/lists/partial,cache/archives/partial,log}
: >"$apt_home/state/status"
cat >"$apt_home/etc/sources.list" <<EOF
deb [signed-by=$keyring] $mirror $suite main
deb [signed-by=$keyring] $mirror $suite-updates main
deb [signed-by=$keyring] $security_mirror $suite-security main
EOF
cat >"$apt_home/apt.conf" <<EOF
Dir::Etc "$apt_home/etc/";
Dir::Etc::main "apt.conf";
Dir::Etc::parts "$apt_home/etc/apt.conf.d/";
Dir::Etc::sourcelist "$apt_home/etc/sources.list";
Dir::Etc::sourceparts "/dev/null";
Dir::Etc::preferences "$apt_home/etc/preferences";
Dir::Etc::preferencesparts "$apt_home/etc/preferences.d/";
Dir::Etc::trusted "$apt_home/etc/trusted.gpg";
Dir::Etc::trustedparts "$apt_home/etc/trusted.gpg.d/";
Dir::State "$apt_home/state/";
Dir::State::lists "$apt_home/state/lists/";
Dir::State::status "$apt_home/state/status";
Dir::State::extended_states "$apt_home/state/extended_states";
Dir::Cache "$apt_home/cache/";
Dir::Cache::archives "$apt_home/cache/archives/";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
Dir::Log "$apt_home/log/";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
APT::Install-Suggests "false";
APT::Get::Assume-Yes "true";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
Acquire::Retries "3";
Binary::apt-get::APT::Keep-Downloaded-Packages "true";
EOF
export APT_CONFIG="$apt_home/apt.conf"

note "updating the package lists of Debian $suite"
if ! apt_log="$(apt-get update -qq 2>&1)"; then
  printf '%s\n' "$apt_log" >&2
  die "could not read Debian $suite's package lists from $mirror"
fi
if grep -q '^[WE]:' <<<"$apt_log"; then
  printf '%s\n' "$apt_log" >&2
  die "Debian $suite's package lists from $mirror could not be read completely (see above)"
fi

candidate="$(apt-cache policy gdal-bin | awk '/Candidate:/ { print $2 }')"
[[ -n "$candidate" && "$candidate" != "(none)" ]] || die "Debian $suite at $mirror offers no gdal-bin package"
if ! dpkg --compare-versions "$candidate" ge "$min_version"; then
  die "Debian $suite offers GDAL $candidate, but $min_version or newer is needed"
fi
note "gdal-bin $candidate"

tippecanoe_candidate="$(apt-cache policy tippecanoe | awk '/Candidate:/ { print $2 }')"
[[ -n "$tippecanoe_candidate" && "$tippecanoe_candidate" != "(none)" ]] || die "Debian $suite at $mirror offers no tippecanoe package"
note "tippecanoe $tippecanoe_candidate"

# The packages apt chooses for the tools on an empty system, with versions.
mapfile -t chosen < <(apt-get -s install "${packages[@]}" | awk '$1 == "Inst" { v = $3; gsub(/[()]/, "", v); print $2 " " v }')
((${#chosen[@]} > 0)) || die "apt could not resolve the packages ${packages[*]} need"
note "downloading ${#chosen[@]} packages"
if ! apt_log="$(apt-get install --download-only -qq "${packages[@]}" 2>&1)"; then
  printf '%s\n' "$apt_log" >&2
  die "could not download ${packages[*]} and their dependencies from $mirror"
fi

# Packages that the archive no longer offers leave the download cache.
apt-get autoclean -qq >/dev/null 2>&1 || note "could not tidy the download cache in $apt_home (carrying on)"

debs=()
for entry in "${chosen[@]}"; do
  name="${entry% *}" version="${entry#* }"
  deb=("$apt_home/cache/archives/${name}_${version//:/%3a}_"*.deb)
  [[ -f "${deb[0]}" ]] || die "downloaded package missing from the cache: $name $version"
  debs+=("${deb[0]}")
done

# --- unpack and assemble ----------------------------------------------------
scratch="$setup_cache/gdal-root"
staged="$engines_dir/.gdal.staging"
cleanup() { rm -rf "$scratch" "$staged"; }
trap cleanup EXIT
rm -rf "$scratch" "$staged"
mkdir -p "$scratch" "$staged"/{bin,libexec,lib/glibc,lib/gdalplugins,lib/libheif-plugins,share/doc,etc}

note "unpacking"
printf '%s\0' "${debs[@]}" |
  xargs -0 -n 8 -P "$(nproc)" sh -c 'for d; do dpkg-deb -x "$d" "$0" || exit 255; done' "$scratch" ||
  die "could not unpack the downloaded packages"

libdir="$scratch/usr/lib/$triplet"
[[ -x "$libdir/$loader" ]] || die "the unpacked packages hold no loader at usr/lib/$triplet/$loader"
search=""
for d in "$libdir" "$libdir/blas" "$libdir/lapack" "$scratch/usr/lib" "$scratch/lib/$triplet" "$scratch/lib"; do
  [[ -d "$d" ]] && search="${search:+$search:}$d"
done

# glibc's own objects, by name: whatever libc6 ships as a shared object.
libc6_deb=""
for deb in "${debs[@]}"; do [[ "$(basename "$deb")" == libc6_* ]] && libc6_deb="$deb"; done
[[ -n "$libc6_deb" ]] || die "libc6 is not among the downloaded packages"
declare -A glibc_names=()
while read -r name; do glibc_names["$name"]=1; done < <(dpkg-deb -c "$libc6_deb" | awk '{ print $NF }' | grep -o '[^/]*\.so[.0-9]*$')

for tool in "${tools[@]}"; do
  [[ -x "$scratch/usr/bin/$tool" ]] || die "the packages ${packages[*]} hold no $tool"
  cp "$scratch/usr/bin/$tool" "$staged/libexec/$tool"
done
if [[ -d "$libdir/gdalplugins" ]]; then cp -a "$libdir/gdalplugins/." "$staged/lib/gdalplugins/"; fi
if [[ -d "$libdir/libheif/plugins" ]]; then cp -a "$libdir/libheif/plugins/." "$staged/lib/libheif-plugins/"; fi
if [[ -d "$libdir/gconv" ]]; then cp -a "$libdir/gconv" "$staged/lib/glibc/gconv"; fi

# The shared-object closure, as the bundle's own loader resolves it.
closure_of() {
  local out
  out="$("$libdir/$loader" --library-path "$search" --list "$1" 2>&1)" || die "the loader cannot resolve $(basename "$1"): $out"
  if grep -q 'not found' <<<"$out"; then
    die "missing shared objects for $(basename "$1"): $(grep 'not found' <<<"$out" | tr -s ' \t\n' ' ')"
  fi
  awk '$2 == "=>" && $3 ~ /^\// { print $1 " " $3 }' <<<"$out"
}
declare -A copied=()
mapfile -t objects < <(printf '%s\n' "${tools[@]/#/$staged/libexec/}"; find "$staged/lib/gdalplugins" "$staged/lib/libheif-plugins" -name '*.so*' -type f)
for object in "${objects[@]}"; do
  closure="$(closure_of "$object")" || exit 1
  while read -r soname path; do
    soname="${soname##*/}"
    [[ -n "${copied[$soname]:-}" ]] && continue
    case "$path" in "$scratch"/*) ;; *) die "$soname resolved outside the unpacked packages: $path" ;; esac
    if [[ -n "${glibc_names[$soname]:-}" ]]; then dest="$staged/lib/glibc/$soname"; else dest="$staged/lib/$soname"; fi
    cp -L "$path" "$dest"
    copied["$soname"]=1
  done <<<"$closure"
done
cp -L "$libdir/$loader" "$staged/lib/glibc/$loader"

[[ -f "$scratch/usr/share/gdal/gdalvrt.xsd" || -d "$scratch/usr/share/gdal" ]] || die "the unpacked packages hold no GDAL data (usr/share/gdal)"
[[ -f "$scratch/usr/share/proj/proj.db" ]] || die "the unpacked packages hold no PROJ database (usr/share/proj/proj.db)"
cp -a "$scratch/usr/share/gdal" "$staged/share/gdal"
cp -a "$scratch/usr/share/proj" "$staged/share/proj"

cat >"$staged/etc/gdalrc" <<'EOF'
# GDAL configuration file of this bundle. The launchers point
# GDAL_CONFIG_FILE here so that /etc/gdal/gdalrc and ~/.gdal/gdalrc are not read.
[configoptions]
EOF

# --- record of what went in ------------------------------------------------
{
  echo "# Debian $suite packages this bundle was made from ($mirror, $(date -u +%Y-%m-%d))."
  printf '%s\n' "${chosen[@]}" | sort
} >"$staged/PACKAGES.txt"
missing_copyright=()
for entry in "${chosen[@]}"; do
  name="${entry% *}"
  doc="$scratch/usr/share/doc/$name"
  if [[ -L "$doc" ]]; then
    link="$(readlink "$doc")"
    case "$link" in /*) doc="$scratch$link" ;; *) doc="$scratch/usr/share/doc/$link" ;; esac
  fi
  if [[ -f "$doc/copyright" ]]; then
    mkdir -p "$staged/share/doc/$name"
    cp -L "$doc/copyright" "$staged/share/doc/$name/copyright"
  else
    missing_copyright+=("$name")
  fi
done
if ((${#missing_copyright[@]} > 0)); then
  die "no copyright file found for: ${missing_copyright[*]}"
fi

# --- launchers ---------------------------------------------------------------
write_launcher() {
  local tool="$1" redirect="$2"
  {
    cat <<'EOF'
#!/bin/sh
# Starts this bundle's copy of the tool with the bundle's own loader and
# libraries. exec keeps the process id, so a signal sent to this launcher
# reaches the tool itself.
self=$(readlink -f -- "$0") || exit 127
root=${self%/*}
root=${root%/*}
lib=$root/lib
GDAL_DRIVER_PATH=$lib/gdalplugins
LIBHEIF_PLUGIN_PATH=$lib/libheif-plugins
GDAL_CONFIG_FILE=$root/etc/gdalrc
GCONV_PATH=$lib/glibc/gconv
: "${GDAL_DATA:=$root/share/gdal}"
: "${PROJ_DATA:=$root/share/proj}"
export GDAL_DRIVER_PATH LIBHEIF_PLUGIN_PATH GDAL_CONFIG_FILE GCONV_PATH GDAL_DATA PROJ_DATA
EOF
    if [[ "$redirect" == yes ]]; then
      echo '# GDAL prints its progress on standard output; the caller reads standard error.'
      echo 'exec 1>&2'
    fi
    echo "exec \"\$lib/glibc/$loader\" --argv0 \"\$0\" --library-path \"\$lib:\$lib/glibc\" \"\$root/libexec/$tool\" \"\$@\""
  } >"$staged/bin/$tool"
  chmod 755 "$staged/bin/$tool"
}
# ogrinfo answers on standard output; tippecanoe and its companions print
# their progress on standard error and write tiles or decoded JSON to
# standard output.
for tool in gdalinfo ogrinfo tippecanoe tile-join tippecanoe-decode; do write_launcher "$tool" no; done
for tool in gdal_translate gdalwarp gdaladdo ogr2ogr; do write_launcher "$tool" yes; done

# --- check the staged bundle before it goes into place ----------------------
version_line="$(env -u GDAL_DATA -u PROJ_DATA -u PROJ_LIB "$staged/bin/gdalinfo" --version 2>&1)" ||
  die "the assembled gdalinfo does not start: $version_line"
installed="$(sed -n 's/^GDAL \([0-9][0-9.]*\).*/\1/p' <<<"$version_line")"
[[ -n "$installed" ]] && dpkg --compare-versions "$installed" ge "$min_version" ||
  die "the assembled gdalinfo reports '$version_line', but GDAL $min_version or newer is needed"
formats="$(env -u GDAL_DATA -u PROJ_DATA -u PROJ_LIB "$staged/bin/gdalinfo" --formats 2>&1)" ||
  die "the assembled gdalinfo cannot list its formats: $formats"
for driver in GTiff COG MBTiles WEBP ESRIC; do
  grep -q "^ *$driver " <<<"$formats" || die "the assembled GDAL lacks the $driver driver"
done
vector_formats="$(env -u GDAL_DATA -u PROJ_DATA -u PROJ_LIB "$staged/bin/ogrinfo" --formats 2>&1)" ||
  die "the assembled ogrinfo cannot list its formats: $vector_formats"
for driver in GPKG "ESRI Shapefile" GeoJSON GeoJSONSeq FlatGeobuf KML LIBKML GPX CSV OSM; do
  grep -q "^ *$driver " <<<"$vector_formats" || die "the assembled GDAL lacks the $driver vector driver"
done
tippecanoe_line="$("$staged/bin/tippecanoe" --version 2>&1)" ||
  die "the assembled tippecanoe does not start: $tippecanoe_line"
grep -q '^tippecanoe v' <<<"$tippecanoe_line" || die "the assembled tippecanoe reports '$tippecanoe_line'"

write_stamp "$staged" "$stamp"
move_into_place "$staged" "$target"
size="$(du -sh "$target" | cut -f1)"
echo "GDAL $installed and ${tippecanoe_line} installed (${#chosen[@]} packages, $size) in $(elapsed_since "$started") s"
