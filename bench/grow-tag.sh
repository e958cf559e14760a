#!/usr/bin/env bash
# Grows the ID3v2 tag of a large file by a 30 KB picture, each command timed
# from a cold page cache until its data is on the disk (the command, then
# sync): tonleim-tag against mutagen doing the same. One run: the two
# alternate, RUNS times each; the medians and their ratio are printed, and
# the same once more from a warm cache. Dropping the cache needs root; as
# another user the "cold" figures are warm ones.
# Usage: bench/grow-tag.sh [work directory] [size in MB] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-$root/build/bench-grow-tag}"
megabytes="${2:-300}"
runs="${3:-3}"
tool="${TONLEIM_TAG:-$root/build/tests/tonleim-tag}"
[ -x "$tool" ] || { echo "build tonleim-tag first (or set TONLEIM_TAG)" >&2; exit 1; }
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"
cd "$work"

# A small ID3v2.3 tag with little padding, MPEG-1 layer III frames, an ID3v1 tag.
if [ ! -f "original-$megabytes.mp3" ]; then
  { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' '\021'; } > chunk
  for _ in $(seq 1 11); do cat chunk chunk > chunk.x; mv chunk.x chunk; done  # 2048 frames
  chunks=$(( megabytes * 1000000 / (2048 * 417) ))
  { printf 'ID3\003\000\000\000\000\000\042'
    printf 'TIT2\000\000\000\006\000\000\000Title'; head -c 18 /dev/zero
    for _ in $(seq 1 "$chunks"); do cat chunk; done
    printf 'TAG'; head -c 125 /dev/zero; } > "original-$megabytes.mp3"
  rm chunk
fi
{ printf '\377\330\377\340'; head -c 30000 /dev/urandom; } > cover.jpg

cold() { [ "$(id -u)" = 0 ] && { sync; echo 3 > /proc/sys/vm/drop_caches; } || sync; }
now() { date +%s.%N; }
timed() {  # seconds from the command's start until its data is on the disk
  local t0 t1; t0=$(now); eval "$1" >/dev/null; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

mutagen_grow='/usr/bin/python3 -c "
import sys
from mutagen.id3 import ID3, APIC
tags = ID3(sys.argv[1])
tags.add(APIC(encoding=0, mime=\"image/jpeg\", type=3, desc=\"\", data=open(\"cover.jpg\", \"rb\").read()))
tags.save(sys.argv[1], v1=1)
" song.mp3'

for cache in cold warm; do
  : > "tonleim.$cache"; : > "mutagen.$cache"
  for _ in $(seq 1 "$runs"); do
    cp "original-$megabytes.mp3" song.mp3; sync
    [ "$cache" = cold ] && cold || cat song.mp3 > /dev/null
    timed '"$tool" set song.mp3 --v2 --picture cover.jpg' >> "tonleim.$cache"
    cp "original-$megabytes.mp3" song.mp3; sync
    [ "$cache" = cold ] && cold || cat song.mp3 > /dev/null
    timed "$mutagen_grow" >> "mutagen.$cache"
  done
  t=$(median < "tonleim.$cache"); m=$(median < "mutagen.$cache")
  awk -v t="$t" -v m="$m" -v c="$cache" -v n="$runs" -v s="$megabytes" 'BEGIN {
    printf "%s cache, %d MB file, 30 KB picture: tonleim-tag %.3f s, mutagen %.3f s, ratio %.2f (%d runs each, alternating)\n",
           c, s, t, m, t / m, n }'
done
[ -z "$(ls -A "$TMPDIR")" ] || { echo "temporary files left in $TMPDIR" >&2; exit 1; }
[ -z "$(ls -A . | grep tonleim-)" ] || { echo "a record or a side file was left" >&2; exit 1; }
rm -f song.mp3
