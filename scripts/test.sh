#!/usr/bin/env bash
# Builds and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer; after the normal run it also installs the build
# into a temporary prefix and builds a program against the installed library,
# runs the library's two-thread test under ThreadSanitizer,
# then cross-builds the Windows program and runs its tests under Wine
# (scripts/test-windows.sh) when the MinGW-w64 compiler and wine64 are there
# (as root it installs them); last it runs each fuzz target for 15 seconds
# (fuzz/ci.sh). Exits non-zero when any test or fuzz target fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

bash "$root/scripts/setup.sh" cmake g++ make nlohmann-json3-dev libgtest-dev libgmock-dev lame \
  mpg123 ffmpeg mp3val loudgain python3-mutagen eyed3 id3v2 pkg-config groff-base clang libclang-rt-dev ninja-build \
  pybind11-dev python3-pybind11 python3-pytest python3-dev python3-setuptools \
  libicu-dev libmpg123-dev libmp3lame-dev libebur128-dev

run_suite() {
  local name="$1"; shift
  local build="$root/build/$name"
  echo "== $name: configure and build"
  # Warnings are errors in every build of the test command.
  cmake -S "$root" -B "$build" -DTONLEIM_TESTS=ON -DTONLEIM_WERROR=ON "$@" </dev/null >/dev/null
  cmake --build "$build" -j "$jobs" </dev/null
  echo "== $name: run tests"
  (cd "$build" && ctest --output-on-failure -j "$jobs" </dev/null)
}

run_suite tests -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests: install, then build and run a program against the installed library"
bash "$root/tests/install/run.sh" "$root/build/tests"

# The library and two threads working on two files, under ThreadSanitizer.
echo "== tsan: configure, build and run the two-thread test"
cmake -S "$root/tests/tsan" -B "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo </dev/null >/dev/null
cmake --build "$root/build/tsan" -j "$jobs" </dev/null >/dev/null
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/thread_tests" </dev/null

# The Windows build: root installs what it needs; others run it when it is there.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest)
if [ "$(id -u)" -eq 0 ]; then bash "$root/scripts/setup.sh" "${windows_packages[@]}"; fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -d /usr/src/googletest ] &&
   { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; }; then
  bash "$root/scripts/test-windows.sh" "$jobs"
else
  echo "== windows: skipped (needs ${windows_packages[*]}; run as root to install them)"
fi
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite asan -DCMAKE_BUILD_TYPE=Debug -DTONLEIM_SANITIZE=ON
bash "$root/fuzz/ci.sh" 15 </dev/null
echo "== all test runs passed"
