#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with MinGW-w64 and runs
# every Windows test executable once under Wine (wine64). Wine keeps its
# state in a prefix inside the build directory, so nothing in $HOME is
# needed or touched; one wineserver serves all the runs and is stopped at
# the end. Exits non-zero when a test fails.
#
# Usage: scripts/test-windows.sh [JOBS]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${1:-$(nproc)}"
# A folder of its own: the -O1 below never reaches build/mingw, where the
# README's release build goes.
build="$root/build/mingw-tests"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine="$(command -v wine64)"
[ -x "$wineserver" ] || wineserver="$(command -v wineserver)"

echo "== windows: configure and build (MinGW-w64)"
# Optimised, but with -O1 rather than the release build's -O3: the test
# build compiles in about half the time on this project's small machines.
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DTONLEIM_TESTS=ON -DTONLEIM_WERROR=ON \
  </dev/null >/dev/null
cmake --build "$build" -j "$jobs" --target all_windows_tests </dev/null

echo "== windows: the release programs carry no debug sections"
for program in tonleim.exe tonleim-tag.exe; do
  if x86_64-w64-mingw32-objdump -h "$build/$program" | grep -q '\.debug_'; then
    echo "$program keeps debug sections" >&2
    exit 1
  fi
done

system_dlls='^(KERNEL32|USER32|SHELL32|WINMM|msvcrt|ADVAPI32)\.dll$'
for program in tonleim.exe tonleim-tag.exe; do
  echo "== windows: only system DLLs are imported by $program"
  imports="$(x86_64-w64-mingw32-objdump -p "$build/$program" | sed -n 's/^\s*DLL Name: //p')"
  echo "$imports" | tr '\n' ' '; echo
  if echo "$imports" | grep -Eiv "$system_dlls" | grep -q .; then
    echo "$program imports a DLL that Windows does not bring along" >&2
    exit 1
  fi
done

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The C locale: Wine's user locale is then English with the ANSI code page
# 1252, the one the tests expect of a Western European system.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
"$wineserver" -p || true  # one may be left running from an earlier run of this prefix
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true  # sets the prefix up once

echo "== windows: run the tests under Wine"
failed=0
start=$SECONDS
for name in tagwerk_tests tonleim_tests windows_tests; do
  exe="$build/$name.exe"
  [ -f "$exe" ] || continue
  echo "-- $name"
  if ! (cd "$build" && "$wine" "$exe" --gtest_brief=1 </dev/null); then
    failed=1
  fi
done
# tonleim-tag.exe on a file lame made: set through the wide command line
# (non-ASCII values), show --json, a copy, a dry run, and mutagen reads the
# result on the Linux side.
echo "-- tonleim-tag.exe"
if ! bash "$root/tests/windows/tagtool_wine.sh" "$wine" "$build/tonleim-tag.exe" \
     "$build/tagtool-wine"; then
  failed=1
fi
echo "== windows: tests ran in $((SECONDS - start)) s; build and tests took $SECONDS s"
exit "$failed"
