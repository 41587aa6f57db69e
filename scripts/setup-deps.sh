#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the Debian packages, then the npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsodium-dev libbrotli-dev nlohmann-json3-dev libasio-dev
  libsecret-1-dev libcurl4-openssl-dev libayatana-appindicator3-dev libzip-dev
  libgtest-dev libgmock-dev googletest libxtst-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  nodejs npm chromium
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine with a newer Node.js than Debian's keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}"); missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]}"
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund
fi
