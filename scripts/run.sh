#!/usr/bin/env bash
# Builds the program against the local stand-in service and starts both.
#   scripts/run.sh                 stand-in on 127.0.0.1:8377, program built for it
#   scripts/run.sh --fresh         the same, with the stand-in starting from its demo data again
#   VK_APP_ORIGIN=https://… scripts/run.sh   a build for other service origins, no stand-in
# The stand-in keeps its state (sign-ins it issued, what the demo members changed) in
# build/run/standin-state.bin, so that a restart continues where the last run ended. Other arguments go to
# the program.
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=()
args=()
for arg in "$@"; do
  if [ "$arg" = --fresh ]; then fresh=(--fresh); else args+=("$arg"); fi
done
scripts/setup-deps.sh

port=${STANDIN_PORT:-8377}
app_origin=${VK_APP_ORIGIN:-http://127.0.0.1:$port}
website_origin=${VK_WEBSITE_ORIGIN:-$app_origin}
dev=OFF; [[ $app_origin == http://127.0.0.1* ]] && dev=ON

cmake -S shell -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DVK_DEV_ORIGINS=$dev -DVK_APP_ORIGIN="$app_origin" -DVK_WEBSITE_ORIGIN="$website_origin" >/dev/null
cmake --build build/run --target veldakorrin

if [ "$dev" = ON ]; then
  # The program starts only once the stand-in listens: its first line on standard output is its address. One that
  # cannot listen (its port taken) ends before that line, with its reason on standard error.
  exec {standin_out}< <(exec node tools/standin/cli.mjs --port "$port" --quiet --state build/run/standin-state.bin \
    "${fresh[@]}")
  standin=$!
  trap 'kill $standin 2>/dev/null || true' EXIT
  if ! read -r _ <&"$standin_out"; then
    status=0
    wait "$standin" || status=$?
    echo "run.sh: the stand-in service did not start on 127.0.0.1:$port, so the program was not started" >&2
    exit $((status ? status : 1))
  fi
fi
build/run/veldakorrin "${args[@]}"
