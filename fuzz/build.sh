#!/usr/bin/env bash
# Builds the fuzz targets with clang into build/fuzz (or the folder given as
# the first argument). The main build and the test script never touch them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/fuzz}"
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ </dev/null >/dev/null
cmake --build "$build" -j "${FUZZ_JOBS:-2}" </dev/null
echo "fuzz targets in $build"
