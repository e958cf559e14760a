#!/usr/bin/env bash
# Times the join against plain cat on the same files and prints both ratios.
#   1. two 200 MB inputs joined into a new output   vs  cat in1 in2 > out
#   2. /V: one input inserted into a 200 MB output  vs  copying the output's
#      tail out with cat and back again
# Usage: bench/join.sh [work directory]   (needs about 1.5 GB free)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${1:-$root/build/bench-join}"
build="$root/build/release"
mkdir -p "$work" "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTONLEIM_TESTS=OFF >/dev/null
cmake --build "$build" --target tonleim -j "$(nproc)" >/dev/null
tool="$build/tonleim"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work"

# One MPEG-1 layer III frame, 128 kbit/s, 44100 Hz: 417 bytes.
make_frames() {  # $1 = file, $2 = fill byte (octal)
  { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' "\\$2"; } > "$1"
  for _ in $(seq 1 19); do cat "$1" "$1" > "$1.x"; mv "$1.x" "$1"; done  # 2^19 frames, ~218 MB
}
tagged() {  # wraps frames into an ID3v2 tag (1 KiB) and an ID3v1 tag
  { printf 'ID3\003\000\000\000\000\007\166'; head -c 1014 /dev/zero; cat "$1"; printf 'TAG'; head -c 125 /dev/zero; } > "$2"
}
[ -f in1.mp3 ] || { make_frames f1 021; tagged f1 in1.mp3; rm f1; }
[ -f in2.mp3 ] || { make_frames f2 041; tagged f2 in2.mp3; rm f2; }
[ -f small.mp3 ] || head -c 1000000 in2.mp3 > small.mp3
[ -f base.mp3 ] || cp in1.mp3 base.mp3

now() { date +%s.%N; }
best_of() {  # best of 3 runs of a command, in seconds
  local best=""
  for _ in 1 2 3; do
    eval "$2"  # set-up, untimed
    sync
    local t0 t1; t0=$(now); eval "$1"; sync; t1=$(now)
    local d; d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best" ] || awk -v d="$d" -v b="$best" 'BEGIN { exit !(d < b) }'; then best=$d; fi
  done
  echo "$best"
}

join_new=$(best_of '"$tool" out.mp3 in1.mp3 in2.mp3 </dev/null >/dev/null' 'rm -f out.mp3')
cat_new=$(best_of 'cat in1.mp3 in2.mp3 > out.mp3' 'rm -f out.mp3')
join_front=$(best_of 'echo F | "$tool" front.mp3 small.mp3 /V >/dev/null' 'cp base.mp3 front.mp3')
cat_front=$(best_of 'cat front.mp3 > "$TMPDIR/tail" && cat small.mp3 "$TMPDIR/tail" > front.mp3 && rm "$TMPDIR/tail"' 'cp base.mp3 front.mp3')

report() { awk -v what="$1" -v t="$2" -v c="$3" 'BEGIN { printf "%s: tonleim %.3f s, cat %.3f s, ratio %.2f\n", what, t, c, t / c }'; }
report "join two 200 MB inputs" "$join_new" "$cat_new"
report "/V into a 200 MB output" "$join_front" "$cat_front"
