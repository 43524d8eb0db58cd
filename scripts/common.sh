# Helpers every script shares (sourced, not run): the set-up cache, one-line
# failures and notes, step headings, elapsed time and the Debian mirror.

setup_cache="${ORVANE_SETUP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane-setup}"

# die MESSAGE: one clear line on standard error, then failure.
die() {
  printf '%s: %s\n' "$(basename "$0")" "$*" >&2
  exit 1
}

note() {
  printf '  %s\n' "$*"
}

# step TITLE: the heading of one step of a longer run.
step() { printf '\n== %s\n' "$*"; }

# elapsed_since START: seconds since START (from $SECONDS-like date +%s.%N).
elapsed_since() {
  awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'
}

# host_mirror main|security: the Debian mirror (or security mirror) the
# machine's own apt sources use, from one-line or deb822 sources; nothing
# when they name none.
host_mirror() {
  local want="$1" codename uri=""
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  uri="$(
    {
      cat /etc/apt/sources.list 2>/dev/null
      for f in /etc/apt/sources.list.d/*.list; do [[ -f "$f" ]] && cat "$f"; done
    } | awk -v want="$want" -v code="$codename" '
      /^[ \t]*deb[ \t]/ {
        sub(/\[[^]]*\]/, "")
        suite = $3
        if ((want == "security") == (suite ~ /security/) && (code == "" || index(suite, code) == 1)) { print $2; exit }
      }'
  )"
  if [[ -z "$uri" ]]; then
    uri="$(
      for f in /etc/apt/sources.list.d/*.sources; do [[ -f "$f" ]] && { cat "$f"; echo; }; done |
        awk -v want="$want" -v code="$codename" '
        function flush() {
          if (uris != "" && types ~ /(^| )deb( |$)/ && (code == "" || index(suites, code) > 0)) {
            if ((want == "security") == (suites ~ /security/)) { split(uris, u, " "); print u[1]; found = 1; exit }
          }
          uris = ""; suites = ""; types = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ { sub(/^Types:[ \t]*/, ""); types = $0 }
        /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
        /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
        END { if (!found) flush() }'
    )"
  fi
  [[ -z "$uri" ]] || printf '%s\n' "${uri%/}"
}

# debian_mirror main|security: ORVANE_DEBIAN_MIRROR (ORVANE_DEBIAN_SECURITY_MIRROR
# for the security archive) when set, otherwise the mirror of the machine's
# own apt sources. Fails with one sentence when there is neither.
debian_mirror() {
  local want="$1" variable=ORVANE_DEBIAN_MIRROR what="Debian mirror" uri
  if [[ "$want" == security ]]; then variable=ORVANE_DEBIAN_SECURITY_MIRROR what="Debian security mirror"; fi
  uri="${!variable:-}"
  [[ -n "$uri" ]] || uri="$(host_mirror "$want")"
  [[ -n "$uri" ]] || die "no $what is known: this machine's apt sources name none and $variable is not set; set it to the address of one"
  printf '%s\n' "${uri%/}"
}
