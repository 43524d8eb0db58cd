#!/usr/bin/env bash
# Installs the Debian packages listed in system_packages.txt, with their
# recommended packages (the set the tests are run against); does nothing
# (and asks no mirror) when every one of them is already installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/system_packages.txt" | sed '/^\s*$/d')
missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
echo "Installing system packages: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
# A set-up started while the system updates itself waits for that apt or
# dpkg run to finish (up to ORVANE_APT_LOCK_WAIT seconds, 10 minutes unless
# set) instead of failing at once on its lock. apt's lock timeout covers
# dpkg's locks; the package lists' lock it takes without waiting, so the
# update is tried again while another apt holds that one.
lock_seconds="${ORVANE_APT_LOCK_WAIT:-600}"
lock_wait=(-o "DPkg::Lock::Timeout=$lock_seconds")
update_lists() {
  local deadline=$((SECONDS + lock_seconds)) output
  while ! output="$("${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq 2>&1)"; do
    if [[ "$output" != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      printf '%s\n' "$output" >&2
      return 1
    fi
    ((waited++)) || echo "Waiting for another apt to release the package lists..."
    sleep 5
  done
  [[ -z "$output" ]] || printf '%s\n' "$output"
}
waited=0
update_lists
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}"
