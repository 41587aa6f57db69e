#!/bin/sh
# Checks that an executable carries the hardening of a Debian package: position-independent, full RELRO (the
# relocation table read-only and bound at start), the stack protector, and fortified libc calls.
# Usage: hardening_check.sh <executable>...
set -u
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
  if [ -n "$problems" ]; then
    echo "$program:$problems"
    status=1
  else
    echo "$program: PIE, full RELRO, stack protector, FORTIFY_SOURCE"
  fi
done
exit $status
