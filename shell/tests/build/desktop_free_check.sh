#!/bin/sh
# Checks that a binary needs no library of the desktop (GTK, GDK, WebKitGTK, JavaScriptCore, libsoup, the
# indicator): the unit tests test the modules' logic against fakes, and a module that reached the desktop would
# show here as a needed library, or as a link that fails for want of the desktop library.
# Usage: desktop_free_check.sh <binary>
set -u
program=$1
needed=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || { echo "$program: not readable as ELF"; exit 1; }
[ -n "$needed" ] || { echo "$program: no needed libraries found"; exit 1; }
desktop=$(echo "$needed" | grep -E '^lib(gtk|gdk|webkit|javascriptcore|soup|ayatana|appindicator|dbusmenu)')
if [ -n "$desktop" ]; then
  echo "$program needs desktop libraries:" $desktop
  exit 1
fi
echo "$program needs no desktop library:" $needed
