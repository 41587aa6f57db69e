#!/bin/sh
# Checks that the shell's includes run one way, from the top down:
#
#   main            entry, assembly, command dispatcher, start-up
#   infobereich     tray icon and menu, hiding to the tray, closing the main window
#   aktualisierung  signed updates
#   meldung         desktop notifications
#   anmeldung       sign-in through the browser or the sign-in window, deep-link intake
#   bridge          the main page's queues, secure store, save file
#   fenster         the application's windows and their navigation
#   umgebung        the page environment
#   sprache         the shell's texts and language
#   einstellungen   settings file, autostart, URL scheme registration
#   rahmen          the desktop's interfaces (and their backends)
#   kern            compiled context, packed assets, probe, fatal end
#
# A file may include its own module and the modules below it, never one above. Besides:
# - a header named after a backend (gtk.main_thread.h) is included only by backend files and by main/main.cpp,
#   which assembles the program; no logic reaches a backend past its interface;
# - a desktop or system library (GTK, WebKit, GLib, GIO, libsecret, curl, the indicator) is included only by
#   backend files;
# - only kern reads the generated build settings; everything else asks the compiled context.
# Every include that breaks a rule is reported, not only the first.
# Usage: include_direction_check.sh <source dir>
set -u
src=${1%/}
[ -d "$src" ] || { echo "$src: no source folder"; exit 1; }
order="main infobereich aktualisierung meldung anmeldung bridge fenster umgebung sprache einstellungen rahmen kern"
backends="gtk webkit ayatana glib gio gdbus libsecret curl posix"
libraries="gtk/ gdk/ webkit2/ JavaScriptCore/ libayatana-appindicator/ libsecret/ gio/ glib.h glib/ glib-object.h curl/"

cd "$src" || exit 1
find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) | sed 's|^\./||' | sort | while read -r file; do
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" | sed "s|^|$file:|"
done | awk -v order="$order" -v backends="$backends" -v libraries="$libraries" '
  function is_backend(name,   parts) { return split(name, parts, ".") >= 3 && (parts[1] in backend) }
  function base(path) { sub(/.*\//, "", path); return path }
  function report(text) { print file ":" line ": " text; bad++ }
  BEGIN {
    n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i
    split(backends, names, " "); for (i in names) backend[names[i]] = 1
    nlib = split(libraries, lib, " ")
  }
  {
    file = $0; sub(/:.*/, "", file)
    rest = $0; sub(/^[^:]*:/, "", rest); line = rest; sub(/:.*/, "", line); sub(/^[^:]*:/, "", rest)
    from = file; sub(/\/.*/, "", from)
    checked++
    if (!(from in rank)) { report("module \"" from "\" has no place in the order of the layers"); next }
    if (match(rest, /<[^>]+>/)) {
      target = substr(rest, RSTART + 1, RLENGTH - 2)
      for (i = 1; i <= nlib; i++) {
        if (index(target, lib[i]) == 1 && !is_backend(base(file))) {
          report("includes the desktop library header <" target "> outside a backend file")
        }
      }
      next
    }
    if (!match(rest, /"[^"]+"/)) next
    target = substr(rest, RSTART + 1, RLENGTH - 2)
    if (target == "build_settings.h") {
      if (from != "kern") report("reads the build settings around the compiled context (kern/kontext.h)")
      next
    }
    to = target; sub(/\/.*/, "", to)
    if (index(target, "/") == 0 || !(to in rank)) { report("includes \"" target "\", which belongs to no module"); next }
    if (rank[to] < rank[from]) report("includes \"" target "\": " from " may not reach up to " to)
    if (is_backend(base(target)) && !is_backend(base(file)) && file != "main/main.cpp") {
      report("includes the backend header \"" target "\" instead of its interface")
    }
  }
  END {
    if (bad) { print bad " of " checked " includes break the layers"; exit 1 }
    print checked " includes, all running downwards"
  }'
