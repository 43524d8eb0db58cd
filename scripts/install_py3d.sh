#!/usr/bin/env bash
# Installs the point-cloud engine: a Python venv in resources/binaries/py3d
# with py3dtiles, laspy (with the lazrs LAZ backend), pyproj and numpy, every
# package pinned with its wheel's hash in py3d-requirements.txt.
#
# The venv is made from the system's CPython 3.11 (Debian's /usr/bin/python3
# unless ORVANE_PYTHON names another), which its bin/python3 links to; it is
# found through its pyvenv.cfg, so it also works when reached through a
# symlinked folder. Only wheels are installed (no builds from source).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_common.sh"

requirements="$(dirname "${BASH_SOURCE[0]}")/py3d-requirements.txt"
python_version="3.11"
target="$engines_dir/py3d"
stamp="$(stamp_of "${BASH_SOURCE[0]}" "$requirements")"

venv_complete() { stamp_matches "$target" "$stamp" && [[ -x "$target/bin/python3" ]]; }

exit_if_complete py3d venv_complete

started="$(date +%s.%N)"
echo "Installing the point-cloud Python engine into $target"

python="${ORVANE_PYTHON:-}"
if [[ -z "$python" ]]; then
  if [[ -x /usr/bin/python3 ]]; then python=/usr/bin/python3; else python="$(command -v python3 || true)"; fi
fi
[[ -n "$python" && -x "$python" ]] || die "no python3 found; install Python $python_version (Debian: python3 and python3-venv)"
found="$("$python" -I -c 'import sys; print("%d.%d" % sys.version_info[:2])')" ||
  die "$python does not run"
[[ "$found" == "$python_version" ]] ||
  die "$python is Python $found, but the pinned wheels in $(basename "$requirements") are for Python $python_version (set ORVANE_PYTHON to a Python $python_version interpreter)"
"$python" -I -c 'import venv, ensurepip' 2>/dev/null ||
  die "$python cannot create venvs; install the python3-venv package"
note "python: $python ($found)"

staged="$engines_dir/.py3d.staging"
trap 'rm -rf "$staged"' EXIT
rm -rf "$staged"
mkdir -p "$engines_dir"

if ! log="$("$python" -I -m venv --prompt py3d "$staged" 2>&1)"; then
  printf '%s\n' "$log" >&2
  die "could not create a venv with $python"
fi

note "installing the pinned packages"
if ! log="$(
  PIP_CACHE_DIR="$setup_cache/pip" "$staged/bin/python3" -I -m pip install \
    --require-hashes --only-binary=:all: --no-input --disable-pip-version-check \
    --no-warn-script-location --no-compile -r "$requirements" 2>&1
)"; then
  printf '%s\n' "$log" >&2
  die "could not install the packages of $(basename "$requirements") (see pip's output above)"
fi

# Byte-code compiled ahead, recording the installed place as the source
# path (tracebacks name it), so nothing is compiled at each start.
if ! log="$("$staged/bin/python3" -I -m compileall -q -f -j 0 -s "$staged" -p "$target" "$staged/lib" 2>&1)"; then
  printf '%s\n' "$log" >&2
  die "could not compile the venv's Python files"
fi

check='import py3dtiles, laspy, lazrs, pyproj, numpy
assert laspy.LazBackend.Lazrs.is_available(), "laspy has no lazrs backend"
print("py3dtiles", py3dtiles.__version__, "laspy", laspy.__version__, "pyproj", pyproj.__version__, "numpy", numpy.__version__)'
versions="$("$staged/bin/python3" -I -u -c "$check" 2>&1)" ||
  die "the new venv cannot import its packages: $(tail -n 1 <<<"$versions")"

# The venv's scripts and pyvenv.cfg name the folder they were made in; make
# them name the installed place instead.
mapfile -t named < <(grep -rlIF -- "$staged" "$staged/bin" "$staged/pyvenv.cfg" || true)
for file in "${named[@]}"; do
  sed -i "s|$staged|$target|g" "$file"
done

write_stamp "$staged" "$stamp"
move_into_place "$staged" "$target"
echo "$versions installed ($(du -sh "$target" | cut -f1)) in $(elapsed_since "$started") s"
