# Helpers shared by the engine installers (sourced, not run).
#
# Each installer builds its engine in a staging folder beside the target,
# checks it, writes a stamp into it and only then moves it into place, so a
# target that exists with a matching stamp is complete. The stamp is a hash of
# the installer, this file, common.sh and the installer's pin files: changing
# any of them makes the next run rebuild.

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
engines_dir="$repo_root/resources/binaries"

# stamp_of FILE...: the hash that identifies this installer and its pins.
stamp_of() {
  cat "$@" "${BASH_SOURCE[0]}" "$(dirname "${BASH_SOURCE[0]}")/common.sh" | sha256sum | cut -d' ' -f1
}

# stamp_matches TARGET STAMP: true when TARGET holds a finished install made
# by the same installer and pins.
stamp_matches() {
  local target="$1" stamp="$2" stamp_file
  if [[ -d "$target" ]]; then stamp_file="$target/.orvane-stamp"; else stamp_file="$target.orvane-stamp"; fi
  [[ -e "$target" && -f "$stamp_file" && "$(<"$stamp_file")" == "$stamp" ]]
}

# write_stamp TARGET STAMP: for a folder the stamp lives inside it (so it
# moves with it); for a single file it lives beside it.
write_stamp() {
  local target="$1" stamp="$2"
  if [[ -d "$target" ]]; then
    printf '%s\n' "$stamp" >"$target/.orvane-stamp"
  else
    printf '%s\n' "$stamp" >"$target.orvane-stamp"
  fi
}

# move_into_place STAGED TARGET: replaces TARGET with STAGED; the old one is
# moved aside first and removed after, so TARGET is never half-written.
move_into_place() {
  local staged="$1" target="$2" old="$2.old.$$"
  if [[ -e "$target" || -L "$target" ]]; then
    mv -T "$target" "$old"
  fi
  mv -T "$staged" "$target"
  rm -rf "$old"
}

# take_lock NAME: one installer of a kind at a time (a second one waits).
take_lock() {
  mkdir -p "$setup_cache" || die "cannot create the cache folder: $setup_cache"
  exec 9>"$setup_cache/$1.lock"
  flock 9
}

# exit_if_complete NAME CHECK: ends the installer when CHECK finds the engine
# in place; otherwise takes NAME's lock and asks again, since the run that
# held the lock may have just finished it.
exit_if_complete() {
  if "$2"; then exit 0; fi
  take_lock "$1"
  if "$2"; then exit 0; fi
}
