#!/usr/bin/env bash
# Builds and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero when any test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/setup.sh" cmake g++ make libgtest-dev libgmock-dev lame mpg123 \
  nlohmann-json3-dev python3-mutagen ffmpeg mp3val groff-base

run_suite() {
  local name="$1"; shift
  local build="$root/build/$name"
  echo "== $name: configure and build"
  cmake -S "$root" -B "$build" -DTONLEIM_TESTS=ON "$@" </dev/null >/dev/null
  cmake --build "$build" -j "$jobs" </dev/null
  echo "== $name: run tests"
  (cd "$build" && ctest --output-on-failure -j "$jobs" </dev/null)
}

run_suite tests -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite asan -DCMAKE_BUILD_TYPE=Debug -DTONLEIM_SANITIZE=ON
echo "== all test runs passed"
