#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang 19, ASan and UBSan, in a build
# folder of their own) and runs every target, or those named, for a time or a
# number of runs each. Prints per target the runs executed, the coverage
# libFuzzer reached (cov: edges, ft: features) and any finding; exits 1 when a
# target found something (its input is kept in the target's findings folder).
#
#   bash scripts/fuzz.sh [--time SECONDS | --runs N] [--parallel N] [NAME...]
#
# NAME is a target's name without "_fuzz". The default is 600 seconds each,
# one target at a time. Each target's corpus, findings and libFuzzer log live
# in <build>/fuzz/NAME/ and are kept from run to run; its seeds are the files
# and folders listed in tests/fuzz/NAME.seeds (relative to ../shared/data),
# read from there, and its dictionary is tests/fuzz/NAME.dict when present.
# ORVANE_FUZZ_BUILD_DIR sets the build folder (default build-fuzz),
# ORVANE_JOBS the parallel compile jobs.
set -euo pipefail

# The whole script is one command, read before it starts, so that a long run
# is not disturbed by the file changing under it (a checkout, a merge).
{
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build_dir="${ORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
data_dir="$root/../shared/data"
fuzz_src="$root/tests/fuzz"

fail() { echo "fuzz: $*" >&2; exit 2; }

limit=(-max_total_time=600)
parallel=1
names=()
while (($#)); do
  case "$1" in
    --time) [[ "${2:-}" =~ ^[0-9]+$ ]] || fail "--time needs a number of seconds"; limit=(-max_total_time="$2"); shift 2 ;;
    --runs) [[ "${2:-}" =~ ^[0-9]+$ ]] || fail "--runs needs a number"; limit=(-runs="$2"); shift 2 ;;
    --parallel) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || fail "--parallel needs a positive number"; parallel="$2"; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) fail "unknown option: $1" ;;
    *) names+=("${1%_fuzz}"); shift ;;
  esac
done

command -v clang++-19 >/dev/null || fail "clang++-19 is missing: run scripts/setup.sh (it installs clang-19)"
if [[ ! -f "$build_dir/build.ninja" ]]; then
  CC=clang-19 CXX=clang++-19 cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_FUZZ=ON >/dev/null
fi
if ! cmake --build "$build_dir" ${ORVANE_JOBS:+-j "$ORVANE_JOBS"} >"$build_dir/build.log" 2>&1; then
  cat "$build_dir/build.log" >&2
  fail "the fuzz build failed (log: $build_dir/build.log)"
fi

if ((${#names[@]} == 0)); then
  for source in "$fuzz_src"/*_fuzz.cpp; do
    [[ -e "$source" ]] || continue
    name="$(basename "$source" .cpp)"
    names+=("${name%_fuzz}")
  done
fi
for name in "${names[@]}"; do
  [[ -f "$fuzz_src/${name}_fuzz.cpp" && -x "$build_dir/bin/${name}_fuzz" ]] ||
    fail "no fuzz target “$name” (tests/fuzz/${name}_fuzz.cpp)"
done

# The corpus folders of one target: its working corpus first (libFuzzer adds
# new inputs there), then a folder of links to its seed files, then its seed
# folders as they are.
corpus_dirs() {
  local name="$1" work="$2" line path
  local seeds="$work/seeds"
  rm -rf "$seeds"
  mkdir -p "$work/corpus" "$seeds"
  echo "$work/corpus"
  echo "$seeds"
  [[ -f "$fuzz_src/$name.seeds" ]] || return 0
  while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line%%#*}"
    line="$(echo "$line" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')"
    [[ -n "$line" ]] || continue
    path="$data_dir/$line"
    if [[ -d "$path" ]]; then
      echo "$path"
    elif [[ -f "$path" ]]; then
      ln -s "$(realpath "$path")" "$seeds/$(echo "$line" | tr '/' '_')"
    else
      echo "fuzz: $name: seed “$line” is not in ../shared/data" >&2
    fi
  done < "$fuzz_src/$name.seeds"
}

run_target() {
  local name="$1" work="$build_dir/fuzz/$1"
  mkdir -p "$work/findings"
  mapfile -t dirs < <(corpus_dirs "$name" "$work")
  local dict=()
  [[ -f "$fuzz_src/$name.dict" ]] && dict=(-dict="$fuzz_src/$name.dict")
  local status=0
  "$build_dir/bin/${name}_fuzz" "${limit[@]}" "${dict[@]}" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "${dirs[@]}" >"$work/log" 2>&1 || status=$?
  echo "$status" >"$work/status"
}

# One summary line per target out of its log: the runs from the final
# statistics, cov and ft from libFuzzer's last status line.
report() {
  local name="$1" work="$build_dir/fuzz/$1" status runs cov ft
  status="$(cat "$work/status")"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)"
  cov="$(grep -oE 'cov: [0-9]+' "$work/log" | tail -1 | cut -d' ' -f2)"
  ft="$(grep -oE 'ft: [0-9]+' "$work/log" | tail -1 | cut -d' ' -f2)"
  printf '%-22s runs %12s   cov %6s   ft %7s   ' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}"
  if [[ "$status" == 0 ]]; then
    echo "no finding"
    return 0
  fi
  echo "FINDING (exit $status), log $work/log"
  grep -E 'ERROR: |SUMMARY: |check failed|Test unit written to|runtime error' "$work/log" | head -8 | sed 's/^/    /'
  return 1
}

printf 'Fuzzing %d target(s), %s each, %d at a time\n' "${#names[@]}" "${limit[0]#-}" "$parallel"
running=0
for name in "${names[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

found=0
for name in "${names[@]}"; do
  report "$name" || found=1
done
exit $found
}
