#!/usr/bin/env bash
# Builds the pmtiles command-line tool from the Go module
# github.com/protomaps/go-pmtiles at a pinned release and installs it as
# resources/binaries/pmtiles (one static file).
#
# The build is made reproducible: no cgo, -trimpath, no build id, the version
# and release date stamped in, and its own GOPATH, GOCACHE and no go env file
# (GOENV=off), so neither the user's Go settings nor their caches matter. The
# module and its dependencies come from the Go module proxy and are checked
# against the checksum database as usual.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/install_common.sh"

module="github.com/protomaps/go-pmtiles"
version="v1.31.2"
released="2026-07-22T18:58:06Z"
target="$engines_dir/pmtiles"
stamp="$(stamp_of "${BASH_SOURCE[0]}")"

tool_complete() { stamp_matches "$target" "$stamp" && [[ -x "$target" ]]; }

exit_if_complete pmtiles tool_complete

started="$(date +%s.%N)"
echo "Building pmtiles $version from $module into $target"

go_cmd="$(command -v go || true)"
if [[ -z "$go_cmd" && -x /usr/local/go/bin/go ]]; then go_cmd=/usr/local/go/bin/go; fi
[[ -n "$go_cmd" ]] || die "building pmtiles needs the Go toolchain (go 1.21 or newer, e.g. in /usr/local/go) and none was found"

go_home="$setup_cache/go"
staged="$engines_dir/.pmtiles.staging"
trap 'rm -rf "$staged"' EXIT
rm -rf "$staged"
mkdir -p "$go_home" "$staged"

# A toolchain older than the module asks for is replaced by the required one,
# fetched from the module proxy (GOTOOLCHAIN=auto).
if ! build_log="$(
  env GOENV=off GOPATH="$go_home" GOCACHE="$go_home/cache" GOMODCACHE="$go_home/pkg/mod" \
    GOBIN="$staged" CGO_ENABLED=0 GOFLAGS="-trimpath -modcacherw -mod=readonly" GOTOOLCHAIN=auto \
    GO111MODULE=on GOWORK=off \
    "$go_cmd" install \
    -ldflags="-s -w -buildid= -X main.version=${version#v} -X main.date=$released" \
    "$module@$version" 2>&1
)"; then
  printf '%s\n' "$build_log" >&2
  die "could not build $module@$version (see the Go output above)"
fi

built="$staged/go-pmtiles"
[[ -x "$built" ]] || die "the Go build of $module@$version left no go-pmtiles program"
reported="$("$built" version 2>&1)" || die "the built pmtiles does not run: $reported"
[[ "$reported" == "pmtiles ${version#v},"* ]] || die "the built pmtiles reports '$reported' instead of ${version#v}"

rm -f "$target.orvane-stamp"
mv -f "$built" "$target"
write_stamp "$target" "$stamp"
echo "pmtiles ${version#v} installed ($(du -h "$target" | cut -f1)) in $(elapsed_since "$started") s"
