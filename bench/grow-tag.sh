#!/usr/bin/env bash
# Grows the ID3v2 tag of a large file by a 30 KB picture, each command timed
# from a cold page cache until its data is on the disk (the command, then
# sync): tonleim-tag against mutagen and (where pkg-config finds it)
# TagLib doing the same. One run: they alternate, RUNS times each; the
# medians and their ratios are printed, and the same once more from a warm
# cache. Dropping the cache needs root; as another user the "cold" figures
# are warm ones, and the script says so. On ext4 or XFS tonleim-tag inserts
# blocks at the start of the file instead of moving the audio.
# Usage: bench/grow-tag.sh [work directory] [size in MB] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
work="${1:-$root/build/bench-grow-tag}"
megabytes="${2:-300}"
runs="${3:-3}"
tool="${TONLEIM_TAG:-$root/build/tests/tonleim-tag}"
[ -x "$tool" ] || { echo "build tonleim-tag first (or set TONLEIM_TAG)" >&2; exit 1; }
mkdir -p "$work/tmp"
work="$(cd "$work" && pwd)"  # TMPDIR must stay valid after the cd below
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
# A real JPEG of about 30 KB (noise compresses badly): the tool checks pictures.
ffmpeg -v error -y -f lavfi -i "nullsrc=s=244x180,geq=random(1)*255:128:128" -frames:v 1 -q:v 3 cover.jpg
taglib=""
if pkg-config --exists taglib 2>/dev/null; then
  g++ -O2 -std=c++20 -o taglib_grow "$root/bench/taglib/TagLibGrow.cpp" $(pkg-config --cflags --libs taglib)
  taglib="$work/taglib_grow"
fi
[ "$(id -u)" = 0 ] || echo "not root: the page cache cannot be dropped, the cold figures are warm ones" >&2

cold() { [ "$(id -u)" = 0 ] && { sync; echo 3 > /proc/sys/vm/drop_caches; } || sync; }
# Seconds from the command's start until its data is on the disk: the
# command, then a sync of the file it changed (a sync of everything would
# also wait for what other programs on a shared machine have written).
timed() {
  local t0 t1; t0=$(now); eval "$1" >/dev/null; sync song.mp3; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}

mutagen_grow='/usr/bin/python3 -c "
import sys
from mutagen.id3 import ID3, APIC
tags = ID3(sys.argv[1])
tags.add(APIC(encoding=0, mime=\"image/jpeg\", type=3, desc=\"\", data=open(\"cover.jpg\", \"rb\").read()))
tags.save(sys.argv[1], v1=1)
" song.mp3'

prepare() {
  cp "original-$megabytes.mp3" song.mp3; sync
  if [ "$1" = cold ]; then cold; else cat song.mp3 > /dev/null; fi
}

for cache in cold warm; do
  : > "tonleim.$cache"; : > "mutagen.$cache"; : > "taglib.$cache"
  for _ in $(seq 1 "$runs"); do
    prepare "$cache"
    timed '"$tool" set song.mp3 --v2 --picture cover.jpg' >> "tonleim.$cache"
    prepare "$cache"
    timed "$mutagen_grow" >> "mutagen.$cache"
    if [ -n "$taglib" ]; then
      prepare "$cache"
      timed '"$taglib" song.mp3 cover.jpg' >> "taglib.$cache"
    fi
  done
  t=$(median < "tonleim.$cache"); m=$(median < "mutagen.$cache")
  l=$([ -n "$taglib" ] && median < "taglib.$cache" || echo 0)
  awk -v t="$t" -v m="$m" -v l="$l" -v c="$cache" -v n="$runs" -v s="$megabytes" 'BEGIN {
    printf "%s cache, %d MB file, 30 KB picture: tonleim-tag %.3f s, mutagen %.3f s, ratio %.3f", c, s, t, m, t / m
    if (l > 0) printf "; TagLib %.3f s, ratio %.3f", l, t / l
    printf " (%d runs each, alternating)\n", n }'
done
[ -z "$(ls -A "$TMPDIR")" ] || { echo "temporary files left in $TMPDIR" >&2; exit 1; }
[ -z "$(ls -A . | grep tonleim-)" ] || { echo "a record or a side file was left" >&2; exit 1; }
rm -f song.mp3
