# Steps of scripts/package.sh (sourced, not run). Every function works on
# the staging root it is given; nothing here changes resources/.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mib() { awk -v b="$1" 'BEGIN { printf "%7.1f MB", b / 1e6 }'; }
bytes_of() { if [[ -e "$1" ]]; then du -sb "$1" | cut -f1; else echo 0; fi; }

# The parts the sizes are reported by: name and path below the staging root
# (before the layout moves the desktop files out of the prefix, so the
# prefix's own share/ counts those for the first figure).
part_paths() {
  local s="$1" r="$1/opt/orvane-tile-converter/share/orvane-tile-converter/binaries"
  local sp="$r/py3d/lib/python3.11/site-packages"
  printf '%s\t%s\n' \
    "programs (window, orvane-tiles)" "$s/opt/orvane-tile-converter/bin" \
    "GDAL bundle" "$r/gdal" \
    "pmtiles" "$r/pmtiles" \
    "venv: llvmlite" "$sp/llvmlite" \
    "venv: numba" "$sp/numba" \
    "venv: numpy (+ numpy.libs)" "$sp/numpy" \
    "venv: pyproj (+ pyproj.libs)" "$sp/pyproj" \
    "venv: everything else" "$r/py3d" \
    "point-cloud script" "$s/opt/orvane-tile-converter/share/orvane-tile-converter/py" \
    "desktop entry, icons, man, docs, completion" "$s/usr"
}

# part_sizes ROOT: "name<TAB>bytes" per part; the venv's remainder is the
# whole venv less the parts named before it.
part_sizes() {
  local s="$1" name path bytes listed=0
  local sp="$s/opt/orvane-tile-converter/share/orvane-tile-converter/binaries/py3d/lib/python3.11/site-packages"
  while IFS=$'\t' read -r name path; do
    case "$name" in
      "venv: everything else") bytes=$(($(bytes_of "$path") - listed)) ;;
      "venv: numpy"*) bytes=$(($(bytes_of "$path") + $(bytes_of "$sp/numpy.libs"))); listed=$((listed + bytes)) ;;
      "venv: pyproj"*) bytes=$(($(bytes_of "$path") + $(bytes_of "$sp/pyproj.libs"))); listed=$((listed + bytes)) ;;
      "venv: "*) bytes="$(bytes_of "$path")"; listed=$((listed + bytes)) ;;
      "desktop entry"*) bytes=$(($(bytes_of "$path") + $(bytes_of "$s/opt/orvane-tile-converter/share/applications") + $(bytes_of "$s/opt/orvane-tile-converter/share/icons") + $(bytes_of "$s/opt/orvane-tile-converter/share/man") + $(bytes_of "$s/opt/orvane-tile-converter/share/bash-completion"))) ;;
      *) bytes="$(bytes_of "$path")" ;;
    esac
    printf '%s\t%s\n' "$name" "$bytes"
  done < <(part_paths "$s")
}

# lay_out_desktop_files ROOT PREFIX: the desktop entry, icons, man pages and
# bash completions go where the desktop, man and bash look for them; /usr/bin gets links to the
# programs (absolute: they cross top-level folders).
lay_out_desktop_files() {
  local s="$1" prefix="$2" part page program
  mkdir -p "$s/usr/share" "$s/usr/bin"
  for part in applications icons man bash-completion; do
    [[ -d "$s$prefix/share/$part" ]] && mv "$s$prefix/share/$part" "$s/usr/share/$part"
  done
  while IFS= read -r -d '' page; do gzip -9n "$page"; done < <(find "$s/usr/share/man" -type f -name '*.[1-9]' -print0 2>/dev/null)
  for program in "$s$prefix"/bin/*; do
    ln -s "$prefix/bin/$(basename "$program")" "$s/usr/bin/$(basename "$program")"
  done
}

# strip_programs DIR: our executables without symbols (as dh_strip does).
strip_programs() {
  local program
  for program in "$1"/*; do
    strip --remove-section=.comment --remove-section=.note "$program"
  done
}

# fix_venv VENV ROOT: the venv's interpreter link names the versioned system
# interpreter it was made with, pyvenv.cfg names no build folder, and bin/
# holds only the interpreter links (its scripts name the build folder in their
# first line and nothing runs them). Prints the interpreter's package as a
# dependency.
fix_venv() {
  local venv="$1" s="$2" installed="${1#"$2"}" executable entry owner upstream
  executable="$(sed -n 's/^executable *= *//p' "$venv/pyvenv.cfg")"
  [[ -n "$executable" && -x "$executable" ]] || die "the venv's pyvenv.cfg names no interpreter that exists here: '$executable'"
  for entry in "$venv"/bin/*; do
    case "$(basename "$entry")" in python | python3 | "$(basename "$executable")") ;; *) rm -f "$entry" ;; esac
  done
  ln -sfn "$executable" "$venv/bin/python3"
  ln -sfn python3 "$venv/bin/python"
  ln -sfn python3 "$venv/bin/$(basename "$executable")"
  sed -i "s|^command *=.*|command = $executable -m venv --prompt=\"py3d\" $installed|" "$venv/pyvenv.cfg"
  [[ -d "$venv/include" ]] && rm -rf "$venv/include"
  owner="$(basename "$executable")"
  upstream="$(dpkg-query -W -f='${Version}' "$owner" 2>/dev/null)" ||
    die "the venv's interpreter $executable does not come from a Debian package named $owner"
  upstream="${upstream#*:}"
  echo "$owner (>= ${upstream%%-*})"
}

# trim_venv VENV: removes what nothing loads at run time.
trim_venv() {
  local sp
  sp="$(echo "$1"/lib/python3.*/site-packages)"
  [[ -d "$sp" ]] || die "the venv has no site-packages folder: $sp"
  # pip and setuptools (with the hook setuptools installs into every start).
  rm -rf "$sp"/pip "$sp"/pip-*.dist-info "$sp"/setuptools "$sp"/setuptools-*.dist-info \
    "$sp"/pkg_resources "$sp"/_distutils_hack "$sp"/distutils-precedence.pth
  find "$1" -depth -type d \( -name tests -o -name __pycache__ \) -exec rm -rf {} +
  find "$1" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.pyx' \
    -o -name '*.pxd' -o -name '*.pyi' -o -name '*.pyc' \) -delete
  find "$1" -depth -mindepth 1 -type d -empty -delete
  # Compiled modules that still carry their symbol tables (libllvmlite.so
  # alone has 19 MB of them); nothing looks symbols up at run time. Objects
  # the wheel tools rewrote with patchelf (those with a run path, and the
  # libraries in *.libs folders) are left alone: strip breaks them.
  # (readelf's output is read whole: grep -q in a pipe would end it early,
  # and under pipefail its SIGPIPE would turn a match into a miss.)
  local object dynamic sections
  while IFS= read -r -d '' object; do
    [[ "$object" == */*.libs/* ]] && continue
    dynamic="$(readelf -d "$object" 2>/dev/null || true)"
    [[ "$dynamic" =~ \((RPATH|RUNPATH)\) ]] && continue
    sections="$(readelf -S "$object" 2>/dev/null || true)"
    if [[ "$sections" == *" .symtab "* ]]; then
      strip --strip-unneeded "$object" || die "could not strip ${object##*/}"
    fi
  done < <(find "$1" -type f -name '*.so*' -print0)
}

# check_venv VENV: the staged venv imports what the point-cloud script uses
# and compiles a function with numba (writing no byte-code).
check_venv() {
  local out
  out="$("$1/bin/python3" -I -B -c '
import numba, numpy, py3dtiles, laspy, lazrs, pyproj
assert laspy.LazBackend.Lazrs.is_available(), "laspy has no lazrs backend"
@numba.njit
def total(a):
    s = 0.0
    for x in a:
        s += x
    return s
assert total(numpy.arange(4.0)) == 6.0
print("py3dtiles", py3dtiles.__version__, "numba", numba.__version__)' 2>&1)" ||
    die "the trimmed venv does not work: $(tail -n 3 <<<"$out")"
  echo "  venv check: $out"
}

# compile_venv VENV ROOT: byte-code for every module, validated by the
# source's hash rather than its time (so the files stay valid whatever
# times the installed files get, and nothing is written at run time), naming
# the installed paths. PYTHONHASHSEED keeps set constants in one order.
compile_venv() {
  local venv="$1" s="$2" python log
  python="$(readlink -f "$venv/bin/python3")"
  if ! log="$(PYTHONHASHSEED=0 "$python" -I -m compileall -q -j 0 --invalidation-mode checked-hash \
    -s "$s" "$venv/lib" 2>&1)"; then
    printf '%s\n' "$log" >&2
    die "could not compile the venv's Python files"
  fi
}

# go_licences PMTILES DEST: the licence files of the Go toolchain and of
# every module linked into the pmtiles tool, from the module cache its
# installer filled.
go_licences() {
  local tool="$1" dest="$2" go_cmd info toolchain root kind path version dir found
  go_cmd="$(command -v go || true)"
  [[ -z "$go_cmd" && -x /usr/local/go/bin/go ]] && go_cmd=/usr/local/go/bin/go
  [[ -n "$go_cmd" ]] || die "listing the modules inside pmtiles needs the Go toolchain"
  info="$(GOENV=off "$go_cmd" version -m "$tool")" || die "go version -m cannot read $tool"
  local modcache="$setup_cache/go/pkg/mod"
  toolchain="$(head -n1 <<<"$info" | awk '{ print $2 }')"
  root=""
  if [[ "$(GOENV=off "$go_cmd" env GOVERSION)" == "$toolchain" ]]; then root="$(GOENV=off "$go_cmd" env GOROOT)"; fi
  for dir in "$modcache"/golang.org/toolchain@v0.0.1-"$toolchain".*; do [[ -d "$dir" ]] && root="$dir"; done
  [[ -f "$root/LICENSE" ]] || die "no licence file of the Go toolchain $toolchain that built pmtiles"
  mkdir -p "$dest/go"
  cp "$root/LICENSE" "$dest/go/LICENSE"
  while read -r kind path version _; do
    [[ "$kind" == mod || "$kind" == dep ]] || continue
    # The module cache spells capitals as '!' and the lower-case letter.
    dir="$modcache/$(sed 's/[A-Z]/!\L&/g' <<<"$path")@$version"
    [[ -d "$dir" ]] || die "module $path@$version of pmtiles is not in the module cache $modcache"
    found=0
    mkdir -p "$dest/$path"
    while IFS= read -r -d '' file; do
      cp "$file" "$dest/$path/$(basename "$file")"
      found=1
    done < <(find "$dir" -maxdepth 1 -type f \( -iname 'LICEN[CS]E*' -o -iname 'COPYING*' -o -iname 'NOTICE*' -o -iname 'PATENTS*' \) -print0)
    ((found)) || die "module $path@$version of pmtiles carries no licence file"
    echo "$path $version" >>"$dest/MODULES.txt"
  done < <(awk '$1 == "mod" || $1 == "dep" { print $1, $2, $3 }' <<<"$info")
}

# venv_distributions SITE: "name version licence" of each distribution.
venv_distributions() {
  local meta name version licence
  for meta in "$1"/*.dist-info/METADATA; do
    name="$(sed -n 's/^Name: //p' "$meta" | head -n1)"
    version="$(sed -n 's/^Version: //p' "$meta" | head -n1)"
    licence="$(sed -n 's/^License-Expression: //p' "$meta" | head -n1)"
    [[ -z "$licence" ]] && licence="$(sed -n 's/^License: //p' "$meta" | head -n1)"
    [[ -z "$licence" || ${#licence} -gt 60 || "$licence" == Copyright* ]] && licence="$(sed -n 's/^Classifier: License :: \(OSI Approved :: \)\{0,1\}//p' "$meta" | paste -sd ';' -)"
    printf '  %s %s: %s (%s)\n' "$name" "$version" "${licence:-see its licence files}" "${meta%/METADATA}"
  done
}

# write_docs ROOT DEB_VERSION: copyright file, Debian changelog, the engines'
# licence files, and lintian's overrides.
write_docs() {
  local s="$1" deb_version="$2" doc="$1/usr/share/doc/orvane-tile-converter"
  local prefix=/opt/orvane-tile-converter res=/opt/orvane-tile-converter/share/orvane-tile-converter
  local sp
  mkdir -p "$doc" "$s/usr/share/lintian/overrides"
  go_licences "$s$res/binaries/pmtiles" "$doc/pmtiles"
  # The GDAL bundle's collected copyright files stay inside the bundle; this
  # link shows them where copyright files are looked for.
  ln -s "$res/binaries/gdal/share/doc" "$doc/gdal-bundle"
  sp="$(cd "$s$res/binaries/py3d" && echo lib/python3.*/site-packages)"
  {
    sed "s|@PREFIX@|$prefix|g; s|@RES@|$res|g; s|@SITE@|$res/binaries/py3d/$sp|g" "$root/packaging/copyright.in"
    echo
    echo "Python distributions in $res/binaries/py3d/$sp (each one's licence files are in its .dist-info folder):"
    venv_distributions "$s$res/binaries/py3d/$sp" | sed "s|$s||"
    echo
    echo "Go modules linked into pmtiles (licence files in /usr/share/doc/orvane-tile-converter/pmtiles/MODULE/):"
    sed 's/^/  /' "$doc/pmtiles/MODULES.txt"
    echo
    echo "Debian 13 packages the GDAL bundle was made from (copyright files in $res/binaries/gdal/share/doc/PACKAGE/copyright):"
    grep -v '^#' "$s$res/binaries/gdal/PACKAGES.txt" | sed 's/^/  /'
  } >"$doc/copyright"
  {
    printf 'orvane-tile-converter (%s) unstable; urgency=medium\n\n' "$deb_version"
    printf '  * Package of Orvane Tile Converter %s.\n\n' "${deb_version%-*}"
    printf ' -- %s  %s\n' "$(package_maintainer)" "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } >"$doc/changelog.Debian"
  gzip -9n "$doc/changelog.Debian"
  cp "$root/packaging/lintian-overrides" "$s/usr/share/lintian/overrides/orvane-tile-converter"
}

package_maintainer() {
  if [[ -n "${DEBFULLNAME:-}" && -n "${DEBEMAIL:-}" ]]; then
    echo "$DEBFULLNAME <$DEBEMAIL>"
  else
    sed -n 's/^Maintainer: //p' "$root/packaging/maintainer"
  fi
}

# compute_depends BIN VENV PYTHON_DEP: dpkg-shlibdeps over our own programs;
# the system libraries the venv's compiled modules need beyond the ones they
# carry (the C++ runtime, zlib), by the packages that hold them; and the
# interpreter.
compute_depends() {
  local bin="$1" venv="$2" python_dep="$3" shlib_dir line deps soname path pkg
  shlib_dir="$(mktemp -d)"
  mkdir -p "$shlib_dir/debian"
  printf 'Source: orvane-tile-converter\n\nPackage: orvane-tile-converter\nArchitecture: any\n' >"$shlib_dir/debian/control"
  local args=()
  for program in "$bin"/*; do args+=("-e$program"); done
  line="$(cd "$shlib_dir" && dpkg-shlibdeps -O "${args[@]}" 2>/dev/null)" || { rm -rf "$shlib_dir"; die "dpkg-shlibdeps failed on $bin"; }
  rm -rf "$shlib_dir"
  deps="${line#shlibs:Depends=}"
  local -A carried=() wanted=()
  local cache
  cache="$(ldconfig -p)"
  while IFS= read -r -d '' path; do carried["$(basename "$path")"]=1; done < <(find "$venv" -name '*.so*' -type f -print0)
  while read -r soname; do
    [[ -n "${carried[$soname]:-}" ]] && continue
    path="$(awk -v n="$soname" '$1 == n && /x86-64|AArch64/ && !found { print $NF; found = 1 }' <<<"$cache")"
    [[ -z "$path" ]] && path="$(find /usr/lib/*-linux-gnu /lib/*-linux-gnu -maxdepth 1 -name "$soname" 2>/dev/null | head -n1)"
    if [[ -z "$path" ]]; then
      # Optional back-ends (numba's TBB threading layer) name libraries a
      # system need not have; the module that needs one is not loaded then.
      printf '  not on this system, left out of Depends: %s (needed by %s)\n' "$soname" \
        "$(grep -l -r --include='*.so' -F "$soname" "$venv" | sed "s|^$venv/||" | paste -sd ' ' -)" >&2
      continue
    fi
    pkg="$(package_of "$path")" || die "no Debian package holds $path (needed by the venv)"
    wanted["$pkg"]=1
  done < <(find "$venv" -name '*.so*' -type f -exec readelf -d {} + 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u)
  local have
  have=" $(tr ',' '\n' <<<"$deps" | awk '{ print $1 }' | paste -sd ' ' -) "
  for pkg in "${!wanted[@]}"; do
    [[ "$have" == *" $pkg "* ]] || deps="$deps, $pkg"
  done
  echo "$deps, $python_dep" | tr ',' '\n' | sed 's/^ *//' | sort -u | paste -sd ',' - | sed 's/,/, /g'
}

# package_of PATH: the Debian package that holds PATH, under the name the
# file was found by, its real path or that path without /usr (a merged-/usr
# system registers libraries under /lib).
package_of() {
  local real candidate owner
  real="$(readlink -f "$1")"
  for candidate in "$1" "$real" "${real#/usr}"; do
    owner="$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1)" && [[ -n "$owner" ]] && { echo "$owner"; return 0; }
  done
  return 1
}

# normalise_tree DIR: modes from the executable bit only, times from
# SOURCE_DATE_EPOCH.
normalise_tree() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -perm /111 -exec chmod 755 {} +
  find "$1" -type f ! -perm /111 -exec chmod 644 {} +
  # Shared objects are mapped, not run: no executable bit, except the GDAL
  # bundle's loader, which its launchers run as a program.
  find "$1" -type f \( -name '*.so' -o -name '*.so.*' \) ! -name 'ld-linux*' -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# installed_size ROOT: KiB as dpkg counts it (each file rounded up, one per
# other entry).
installed_size() {
  find "$1" -path "$1/DEBIAN" -prune -o -printf '%y %s\n' |
    awk '$1 == "f" { t += int(($2 + 1023) / 1024); next } { t += 1 } END { print t }'
}

print_sizes() {
  local deb="$1" s="$2" before="$3" name bytes old total=0 total_old=0
  step "Sizes"
  printf '  %-40s %12s %12s\n' "part" "installed" "as copied"
  while IFS=$'\t' read -r name bytes; do
    old="$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' <<<"$before")"
    printf '  %-40s %12s %12s\n' "$name" "$(mib "$bytes")" "$(mib "${old:-0}")"
    total=$((total + bytes)); total_old=$((total_old + ${old:-0}))
  done < <(part_sizes "$s")
  printf '  %-40s %12s %12s\n' "total" "$(mib "$total")" "$(mib "$total_old")"
  printf '  %-40s %12s\n' "Installed-Size (dpkg, KiB)" "$(sed -n 's/^Installed-Size: //p' "$s/DEBIAN/control")"
  printf '  %-40s %12s\n' "package file $(basename "$deb")" "$(mib "$(stat -c %s "$deb")")"
}

# run_lintian_on DEB: lintian's findings by tag; errors not overridden fail.
run_lintian_on() {
  local deb="$1" log="${1%.deb}.lintian.txt"
  local status=0
  lintian --fail-on none --display-info --show-overrides --tag-display-limit 0 "$deb" >"$log" 2>&1 || status=$?
  awk '$1 ~ /^[EWIO]:$/ { print $1, $3 }' "$log" | sort | uniq -c | sort -k2,2 -k1,1nr | sed 's/^/  /'
  echo "  (all findings in $log)"
  ((status == 0)) || die "lintian did not run (status $status, see $log)"
  if grep -q '^E: ' "$log"; then
    grep '^E: ' "$log" | head -n 20 >&2
    die "lintian found errors that are not overridden (see $log)"
  fi
}
