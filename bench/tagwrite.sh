#!/usr/bin/env bash
# Times rewriting the ID3v2 tag of a 200 MB file (the new tag outgrows the
# old one's padding, so everything behind it moves) against cp of the same
# file. One run: the two alternate, each timed with sync, seven times; the
# medians and their ratio are printed.
# Usage: bench/tagwrite.sh [work directory]   (needs about 700 MB free)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
work="${1:-$root/build/bench-tagwrite}"
# RelWithDebInfo as the tests build it (GCC 12 at -O3 warns falsely in the accessors).
build="$root/build/bench-relwithdebinfo"
runs=7
mkdir -p "$work" "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONLEIM_TESTS=OFF >/dev/null
cmake --build "$build" --target tagwerk -j "$(nproc)" >/dev/null
g++ -std=c++20 -O2 -I"$root/src" "$root/bench/tools/TagWrite.cpp" \
  "$build/libtagwerk.a" -o "$build/TagWrite"
# The temporary files live on the file's own file system, as a user's
# temporary directory usually does.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work"

# A 1 KiB ID3v2.3 tag (one title frame, the rest padding), ~218 MB of
# MPEG-1 layer III frames, an ID3v1 tag.
if [ ! -f original.mp3 ]; then
  { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' '\021'; } > frames
  for _ in $(seq 1 19); do cat frames frames > frames.x; mv frames.x frames; done
  { printf 'ID3\003\000\000\000\000\007\166'
    printf 'TIT2\000\000\000\006\000\000\000Title'; head -c 998 /dev/zero
    cat frames; printf 'TAG'; head -c 125 /dev/zero; } > original.mp3
  rm frames
fi

timed() {  # seconds a command takes, sync included
  sync
  local t0 t1; t0=$(now); eval "$1"; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}

: > write.times
: > cp.times
for _ in $(seq 1 "$runs"); do
  cp original.mp3 song.mp3
  timed '"$build/TagWrite" song.mp3 5000' >> write.times
  rm -f copy.mp3
  timed 'cp original.mp3 copy.mp3' >> cp.times
done
[ -z "$(ls -A "$TMPDIR")" ] || { echo "temporary files left in $TMPDIR" >&2; exit 1; }
cmp -s <(tail -c +1025 original.mp3) <(tail -c "$(( $(stat -c %s original.mp3) - 1024 ))" song.mp3) \
  || { echo "the audio moved wrongly" >&2; exit 1; }

write=$(median < write.times)
copy=$(median < cp.times)
awk -v w="$write" -v c="$copy" -v n="$runs" -v s="$(stat -c %s original.mp3)" 'BEGIN {
  printf "tag rewrite of a %.0f MB file: median %.3f s; cp: median %.3f s; ratio %.2f (%d runs each, alternating)\n",
         s / 1e6, w, c, w / c, n }'
rm -f song.mp3 copy.mp3
