#!/usr/bin/env bash
# Reading tags and audio properties of 1,000 files: TagWerk against TagLib
# (average audio properties), files per second, in one run, alternating,
# median of the passes. The files are hard links to three real lame files of
# a few MB with an ID3v2 tag and a 50 KB cover (bench/taglib/make_files.py).
# Built with -O2, as the distribution builds TagLib.
# Usage: bench/taglib.sh [work directory] [passes]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-$root/build/bench-taglib}"
passes="${2:-7}"
build="$root/build/bench"
bash "$root/scripts/setup.sh" cmake g++ make pkg-config libtag1-dev libbenchmark-dev \
  libgtest-dev libgmock-dev nlohmann-json3-dev lame ffmpeg python3-mutagen
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONLEIM_TESTS=ON -DTONLEIM_BENCH=ON \
  </dev/null >/dev/null
cmake --build "$build" --target taglib_bench -j "$(nproc)" </dev/null >/dev/null
/usr/bin/python3 "$root/bench/taglib/make_files.py" "$work" 1000
"$build/taglib_bench" "$work/files" "$passes"
