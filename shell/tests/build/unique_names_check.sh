#!/bin/sh
# Checks that no two files of the shell share a name, so that a name found in a log, a backtrace or a review says
# which file it is. CMakeLists.txt is the build's own name; fixtures are test data, whose names are the test's.
# Every name that stands more than once is reported with its places.
# Usage: unique_names_check.sh <shell dir>
set -u
root=${1%/}
[ -d "$root" ] || { echo "$root: no folder"; exit 1; }
cd "$root" || exit 1
find . \( -name fixtures -o -name '.*' ! -name . \) -prune -o -type f ! -name CMakeLists.txt -print |
  sed 's|^\./||' | awk '
    { name = $0; sub(/.*\//, "", name); count[name]++; places[name] = places[name] " " $0; files++ }
    END {
      for (name in count) if (count[name] > 1) { print name ":" places[name]; bad++ }
      if (bad) { print bad " names stand in more than one place"; exit 1 }
      print files " files, each with a name of its own"
    }'
