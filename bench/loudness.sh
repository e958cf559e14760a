#!/usr/bin/env bash
# Times `tonleim-tag loudness --album` against `loudgain -a` (one process
# each, as users run them) on 200 lame-encoded files of 3 minutes, and
# prints wall and CPU time of both and the ratios (median of the runs,
# alternating in one run). Goal: at least 2x faster in wall time on a
# 2-core machine, and no more CPU time than loudgain.
# Then the /A join of 100 parts of 1 minute (two levels) against the plain
# join of the same parts, beside decoding the parts once (mpg123 -t): goal
# for /A at most the plain join plus that decode. /A decodes each part to
# measure it (the parts side by side on all cores) and the joined output
# once more for its ReplayGain loudness; the joined audio's peak comes from
# the parts' peaks. The CPU time is printed too: on a machine busy with
# other work the wall time says little.
# Usage: bench/loudness.sh [runs] [work directory]   (needs about 700 MB)
# TONLEIM_TAG=path and TONLEIM=path run those programs instead of building.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
runs="${1:-3}"
work="${2:-/tmp/tonleim-bench-loudness}"
files="${FILES:-200}"
if [ -n "${TONLEIM_TAG:-}" ] && [ -n "${TONLEIM:-}" ]; then
  tool="$TONLEIM_TAG"
  joiner="$TONLEIM"
else
  release_build tonleim-tag tonleim
  tool="${TONLEIM_TAG:-$build/tonleim-tag}"
  joiner="${TONLEIM:-$build/tonleim}"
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

# The /A join against the plain join.
parts="${PARTS:-100}"
rm -f f*.mp3
for level in 0.1 0.4; do
  ffmpeg -v error -y -f lavfi -i "anoisesrc=d=60:c=pink:r=44100:a=$level" -ac 2 "seed.wav"
  lame --quiet -b 128 seed.wav "seed$level.mp3"
done
rm seed.wav
for n in $(seq -w 1 "$parts"); do cp "seed$([ $((10#$n % 2)) -eq 0 ] && echo 0.1 || echo 0.4).mp3" "p$n.mp3"; done
plain="rm -f plain.mp3; \"$joiner\" plain.mp3 p*.mp3 </dev/null"
even="rm -f even.mp3; \"$joiner\" even.mp3 p*.mp3 /A </dev/null"
decode="mpg123 -q -t p*.mp3"
: >plain.txt; : >even.txt; : >decode.txt
for _ in $(seq "$runs"); do
  cpu_and_wall "$plain" >>plain.txt
  cpu_and_wall "$even" >>even.txt
  cpu_and_wall "$decode" >>decode.txt
done
pw=$(cut -d' ' -f1 plain.txt | median); ew=$(cut -d' ' -f1 even.txt | median); dw=$(cut -d' ' -f1 decode.txt | median)
pc=$(cut -d' ' -f2 plain.txt | median); ec=$(cut -d' ' -f2 even.txt | median); dc=$(cut -d' ' -f2 decode.txt | median)
echo "parts: $parts of 1 minute, runs: $runs"
echo "plain join: wall ${pw}s, cpu ${pc}s; /A join: wall ${ew}s, cpu ${ec}s; decoding the parts once: wall ${dw}s, cpu ${dc}s"
awk -v pw="$pw" -v ew="$ew" -v dw="$dw" -v pc="$pc" -v ec="$ec" -v dc="$dc" \
  'BEGIN { printf "/A costs %.2fs more than the plain join: %.2f decodes of the parts (cpu: %.2fs, %.2f decodes)\n", ew - pw, (ew - pw) / dw, ec - pc, (ec - pc) / dc }'
