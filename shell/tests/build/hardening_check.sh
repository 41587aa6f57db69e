#!/bin/sh
# Checks that an executable carries the hardening of a Debian package: position-independent, full RELRO (the
# relocation table read-only and bound at start), the stack protector, and fortified libc calls.
# With --release the executables are release builds, which also open no inspector from the environment: each is
# started once for every WEBKIT_INSPECTOR… variable that its WebKit library reads, the variable naming a free port on
# 127.0.0.1, and once its web process runs nothing may listen there (WebKit opens that server before it starts a web
# process). This part needs a display and a session bus (xvfb-run, dbus-run-session).
# Usage: hardening_check.sh [--release] <executable>...
set -u
release=false
if [ "${1:-}" = --release ]; then
  release=true
  shift
fi

# Whether something listens on 127.0.0.1 or any address at TCP port $1.
listening() {
  awk -v port="$(printf ':%04X' "$1")" '
    FNR > 1 && $4 == "0A" && substr($2, length($2) - 4) == port { found = 1 }
    END { exit !found }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# A port nothing uses now.
free_port() {
  port=$((20000 + $$ % 20000))
  while grep -qi "$(printf ':%04X ' "$port")" /proc/net/tcp /proc/net/tcp6 2>/dev/null; do port=$((port + 1)); done
  echo "$port"
}

# Whether a web process runs among the descendants of process $1.
web_process_under() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$1" '
    {
      open = index($0, "("); shut = 0
      for (i = length($0); i > open; i--) if (substr($0, i, 1) == ")") { shut = i; break }
      if (!open || !shut) next
      pid = substr($0, 1, open - 2)
      split(substr($0, shut + 2), rest, " ")
      parent[pid] = rest[2]
      name[pid] = substr($0, open + 1, shut - open - 1)
    }
    END {
      for (p in name) {
        if (name[p] !~ /^WebKitWebProces/) continue
        q = p
        while ((q in parent) && q != root && q > 1) q = parent[q]
        if (q == root) exit 0
      }
      exit 1
    }'
}

# Prints the inspector variables under which $1 listened, or a word for what kept the check from running.
inspector_problems() {
  program=$1
  if [ -z "${DISPLAY:-}" ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    printf " %s" "inspector-unchecked(no display or session bus)"
    return
  fi
  library=$(ldd "$program" | awk '/libwebkit2gtk/ { print $3; exit }')
  variables=$( [ -n "$library" ] && strings -a "$library" | grep -E '^WEBKIT_INSPECTOR[A-Z_]*$' | sort -u)
  if [ -z "$variables" ]; then
    printf " %s" "inspector-unchecked(no WEBKIT_INSPECTOR variables in ${library:-no WebKit library})"
    return
  fi
  for variable in $variables; do
    port=$(free_port)
    home=$(mktemp -d)
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
      "$variable=127.0.0.1:$port" "$program" >/dev/null 2>&1 &
    pid=$!
    waited=0
    while kill -0 "$pid" 2>/dev/null && ! web_process_under "$pid" && [ "$waited" -lt 600 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if ! web_process_under "$pid"; then
      printf " %s" "inspector-unchecked(no web process within 60 s under $variable)"
    elif listening "$port"; then
      printf " %s" "inspector-listens($variable)"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
  done
}

status=0
for program in "$@"; do
  problems=""
  header=$(readelf -hW "$program") || { echo "$program: not readable as ELF"; status=1; continue; }
  echo "$header" | grep -Eq 'Type:[[:space:]]+DYN' || problems="$problems not-PIE"
  readelf -lW "$program" | grep -q 'GNU_RELRO' || problems="$problems no-RELRO"
  readelf -dW "$program" | grep -Eq '\(BIND_NOW\)|\(FLAGS\).*NOW' || problems="$problems no-BIND_NOW"
  symbols=$(readelf --dyn-syms -W "$program")
  echo "$symbols" | grep -q '__stack_chk_fail' || problems="$problems no-stack-protector"
  echo "$symbols" | grep -Eq '__[a-z_]+_chk(@|$)' || problems="$problems no-FORTIFY_SOURCE"
  if $release; then problems="$problems$(inspector_problems "$program")"; fi
  if [ -n "$problems" ]; then
    echo "$program:$problems"
    status=1
  elif $release; then
    echo "$program: PIE, full RELRO, stack protector, FORTIFY_SOURCE, no inspector from the environment"
  else
    echo "$program: PIE, full RELRO, stack protector, FORTIFY_SOURCE"
  fi
done
exit $status
