#!/usr/bin/env bash
# Runs every test: the shell's unit tests (also under AddressSanitizer and UndefinedBehaviorSanitizer), the real
# program under Xvfb and a private D-Bus session, and the web application's tests in Node and in Chromium.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh || exit 1

# VK_JOBS: fewer build and test jobs when several checkouts share the machine.
jobs=${VK_JOBS:-$(nproc)}
failed=()
summary=()
step() {
  local name=$1; shift
  echo "=== $name"
  local log
  log=$(mktemp)
  "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  summary+=("$name: $(grep -E '^(100% tests passed|[0-9]+% tests passed|# (pass|fail) )' "$log" | tr '\n' ' ')")
  rm -f "$log"
  [ "$rc" -eq 0 ] || failed+=("$name")
}

# A test build talks to services on 127.0.0.1 and carries the probe pages. The integration tests listen on the
# build's origins, so two checkouts tested side by side each take their own ports.
api_port=${VK_TEST_API_PORT:-47913}
site_port=${VK_TEST_SITE_PORT:-$((api_port + 1))}
test_build=(-G Ninja -DVK_WERROR=ON -DVK_DEV_ORIGINS=ON -DVK_TEST_HOOKS=ON
  -DVK_APP_ORIGIN=http://127.0.0.1:$api_port -DVK_WEBSITE_ORIGIN=http://127.0.0.1:$site_port)

step "build" bash -c "cmake -S shell -B build/test ${test_build[*]} >/dev/null && cmake --build build/test -j $jobs"
step "shell unit tests" ctest --test-dir build/test -L unit -j "$jobs" --output-on-failure
# VK_XVFB_SERVERNUM: where xvfb-run starts looking for a free display (two runs started at once may pick the same).
# The real program under a virtual display with real pointer and keyboard input depends on timing that a busy
# machine can upset: a failed test runs once more, and its first failure stays in the output.
step "shell integration tests" xvfb-run -a ${VK_XVFB_SERVERNUM:+-n "$VK_XVFB_SERVERNUM"} dbus-run-session -- \
  ctest --test-dir build/test -L integration --output-on-failure --repeat until-pass:2
step "shell unit tests (sanitizers)" bash -c "cmake -S shell -B build/asan ${test_build[*]} -DVK_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null && cmake --build build/asan -j $jobs --target vk_unit_tests && \
  ctest --test-dir build/asan -L unit -j $jobs --output-on-failure"
# The configuration a release is built in: it must compile without warnings and carry the hardening flags, and
# started under a display and a session bus of its own it opens no inspector from the environment.
step "release build" bash -c "cmake -S shell -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_WERROR=ON \
  -DBUILD_TESTING=OFF >/dev/null && cmake --build build/release -j $jobs --target veldakorrin && \
  xvfb-run -a ${VK_XVFB_SERVERNUM:+-n $VK_XVFB_SERVERNUM} dbus-run-session -- \
  shell/tests/build/hardening_check.sh --release build/release/veldakorrin && \
  shell/tests/build/hardening_check.sh build/test/veldakorrin"
step "bridge script" node --test tests/shell-js/
step "web application (Node)" npm run --silent test:web
step "web application (Chromium)" npm run --silent test:browser

echo
echo "=== summary"
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all passed"
