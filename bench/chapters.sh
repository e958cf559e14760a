#!/usr/bin/env bash
# Times a /K join (one chapter per input) against the same join without /K
# and prints the ratio (median of the runs, alternating in one run):
#   100 lame-encoded inputs (about 1 MB each, titled by mutagen) into a new
#   output.
# A new output gets its tag before the audio, so the chapters should cost
# no more than reading the inputs' titles: goal at most 1.05x.
# Usage: bench/chapters.sh [runs] [work directory]   (needs about 250 MB)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-7}"
work="${2:-/tmp/tonleim-bench-chapters}"
build="$root/build/release"
inputs=100
mkdir -p "$work" "$build"
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONLEIM_TESTS=OFF >/dev/null
cmake --build "$build" --target tonleim -j 2 >/dev/null
tool="$build/tonleim"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work"

ffmpeg -v error -f lavfi -i "anoisesrc=d=60:c=pink:r=44100" -ac 2 seed.wav -y
lame --quiet -b 128 seed.wav seed.mp3
rm seed.wav
for n in $(seq -w 1 "$inputs"); do cp seed.mp3 "teil$n.mp3"; done
/usr/bin/python3 - teil*.mp3 <<'PY'
import sys
from mutagen.id3 import ID3, TIT2, TPE1
for n, name in enumerate(sys.argv[1:], 1):
    tag = ID3()
    tag.add(TIT2(encoding=3, text='Kapitel %d' % n))
    tag.add(TPE1(encoding=3, text='Sprecherin'))
    tag.save(name, v2_version=3)
PY
rm seed.mp3

now() { date +%s.%N; }
elapsed() {  # prints the seconds "$1" takes, the output removed first
  rm -f joined.mp3
  sync
  local t0 t1; t0=$(now); eval "$1"; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain="\"$tool\" joined.mp3 teil*.mp3 </dev/null >/dev/null"
chapters="\"$tool\" joined.mp3 teil*.mp3 /K </dev/null >/dev/null"
eval "$plain"  # warms the page cache for both
plain_times="" chapter_times=""
for i in $(seq 1 "$runs"); do
  plain_times+="$(elapsed "$plain")"$'\n'
  chapter_times+="$(elapsed "$chapters")"$'\n'
done
rm -f joined.mp3
eval "$chapters"
count=$(ffprobe -v error -show_chapters -of csv=p=0 joined.mp3 | wc -l)
p=$(printf '%s' "$plain_times" | median)
k=$(printf '%s' "$chapter_times" | median)
awk -v p="$p" -v k="$k" -v c="$count" -v n="$inputs" 'BEGIN {
  printf "%d inputs into a new output: without /K %.4f s, with /K %.4f s (%d chapters): %.3fx\n", n, p, k, c, k / p }'
