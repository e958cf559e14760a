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
source "$root/bench/tools/common.sh"
runs="${1:-7}"
work="${2:-/tmp/tonleim-bench-chapters}"
inputs=100
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
release_build tonleim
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

elapsed() {  # prints the seconds "$1" takes, the output removed first
  rm -f joined.mp3
  sync
  wall_seconds "$1"
}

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
