#!/usr/bin/env bash
# Builds the tool when needed and runs it with the given arguments.
# Build output goes to standard error, so standard output holds only what
# the tool prints; standard input is left to the tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

bash "$root/scripts/setup.sh" cmake g++ make nlohmann-json3-dev libicu-dev libmpg123-dev libmp3lame-dev libebur128-dev >&2
if [ ! -f "$build/CMakeCache.txt" ]; then
  mkdir -p "$root/build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONLEIM_TESTS=OFF </dev/null >"$root/build/.configure.log" 2>&1 \
    || { cat "$root/build/.configure.log" >&2; exit 1; }
fi
log="$build/.build.log"
cmake --build "$build" --target tonleim -j "$(nproc)" </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
exec "$build/tonleim" "$@"
