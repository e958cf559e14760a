#!/usr/bin/env bash
# Times `tonleim-tag loudness --album` against `loudgain -a` (one process
# each, as users run them) on 200 lame-encoded files of 3 minutes, and
# prints wall and CPU time of both and the ratios (median of the runs,
# alternating in one run). Goal: at least 2x faster in wall time on a
# 2-core machine, and no more CPU time than loudgain.
# Usage: bench/loudness.sh [runs] [work directory]   (needs about 600 MB)
# TONLEIM_TAG=path runs that tonleim-tag instead of building one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
runs="${1:-3}"
work="${2:-/tmp/tonleim-bench-loudness}"
files="${FILES:-200}"
if [ -n "${TONLEIM_TAG:-}" ]; then
  tool="$TONLEIM_TAG"
else
  release_build tonleim-tag
  tool="$build/tonleim-tag"
fi
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

# One encoding copied: every file costs the same to decode, as different
# music of one bit rate would.
ffmpeg -v error -y -f lavfi -i "anoisesrc=d=180:c=pink:r=44100:a=0.4" -ac 2 seed.wav
lame --quiet -b 192 seed.wav seed.mp3
rm seed.wav
for n in $(seq -w 1 "$files"); do cp seed.mp3 "f$n.mp3"; done
rm seed.mp3

cpu_and_wall() {  # prints "wall user+sys" of the command
  /usr/bin/time -o time.txt -f "%e %U %S" bash -c "$1" >/dev/null 2>&1
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' time.txt
}

ours="\"$tool\" loudness --album f*.mp3"
theirs="loudgain -q -a -O f*.mp3"
eval "$ours" >/dev/null  # warms the page cache
: >ours.txt; : >theirs.txt
for _ in $(seq "$runs"); do
  cpu_and_wall "$ours" >>ours.txt
  cpu_and_wall "$theirs" >>theirs.txt
done
ow=$(cut -d' ' -f1 ours.txt | median); oc=$(cut -d' ' -f2 ours.txt | median)
tw=$(cut -d' ' -f1 theirs.txt | median); tc=$(cut -d' ' -f2 theirs.txt | median)
echo "files: $files of 3 minutes, runs: $runs"
echo "tonleim-tag loudness --album: wall ${ow}s, cpu ${oc}s"
echo "loudgain -a:                  wall ${tw}s, cpu ${tc}s"
awk -v ow="$ow" -v tw="$tw" -v oc="$oc" -v tc="$tc" \
  'BEGIN { printf "wall: %.2fx faster; cpu: %.2f of loudgain\n", tw / ow, oc / tc }'
