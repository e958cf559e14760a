#!/usr/bin/env bash
# Times the join against plain cat on the same files and prints the ratios
# (median of the runs, tool and cat alternating in one run):
#   1. two 200 MB inputs of plain CBR frames into a new output
#   2. two 200 MB lame-encoded VBR inputs with summary frames (rebuilt)
#   3. two 200 MB inputs without any MPEG frame
#      each against  cat in1 in2 > new
#   4. /V: a small input into a 200 MB output  against  copying the output's
#      tail out with cat and back again behind the input
#   5. (root only) a 1 MB input joined into a 300 MB output, /V and appended,
#      each timed from a cold page cache until its data is on the disk (the
#      command, then sync)  against  cat of the 1 MB input into a new file,
#      timed the same way; then the same with a warm cache
# Usage: bench/join.sh [runs] [work directory] [cold]   (needs about 1.5 GB in /tmp)
#   "cold" as the third argument runs section 5 only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
runs="${1:-5}"
work="${2:-/tmp/tonleim-bench-join}"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
release_build tonleim
tool="$build/tonleim"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work"
size=$((200 * 1024 * 1024))

# ---------------------------------------------------------------- inputs

doubled() {  # $1 = file: doubles it until it is at least $size bytes
  while [ "$(stat -c %s "$1")" -lt "$size" ]; do cat "$1" "$1" > "$1.x"; mv "$1.x" "$1"; done
}
tagged() {  # wraps $1 into an ID3v2 tag (1 KiB) and an ID3v1 tag: $2
  { printf 'ID3\003\000\000\000\000\007\166'; head -c 1014 /dev/zero; cat "$1"; printf 'TAG'; head -c 125 /dev/zero; } > "$2"
  rm "$1"
}
cbr_inputs() {  # MPEG-1 layer III frames, 128 kbit/s, 44100 Hz: 417 bytes each
  local n
  for n in 1 2; do
    { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' "\\0$n"; } > f$n
    doubled f$n; tagged f$n in$n.mp3
  done
}
frameless_inputs() {
  local n
  for n in 1 2; do head -c "$size" /dev/zero | tr '\0' "\\10$n" > f$n; tagged f$n in$n.mp3; done
}
# A lame-encoded VBR file (summary frame with LAME extension) grown to
# 200 MB by joining it with copies of itself, so that its summary frame
# counts all of it as an encoder's would.
vbr_inputs() {
  ffmpeg -v error -f lavfi -i "anoisesrc=d=20:c=pink:r=44100" -ac 2 seed.wav -y
  lame --quiet -V 2 seed.wav seed.mp3
  rm seed.wav
  local n
  for n in 1 2; do
    cp seed.mp3 in$n.mp3
    while [ "$(stat -c %s in$n.mp3)" -lt "$size" ]; do
      cp in$n.mp3 copy.mp3
      "$tool" in$n.mp3 copy.mp3 <<< F >/dev/null
    done
    rm copy.mp3
  done
  rm seed.mp3
}

# ---------------------------------------------------------------- timing

elapsed() {  # runs "$1" after the untimed set-up "$2"; prints seconds
  eval "$2"
  sync
  local t0 t1; t0=$(now); eval "$1"; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
# The same, from a cold page cache (root: drop_caches) until the data is on
# the disk.
elapsed_cold() {
  eval "$2"
  sync
  echo 3 > /proc/sys/vm/drop_caches
  local t0 t1; t0=$(now); eval "$1"; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
elapsed_warm() {
  eval "$2"
  sync
  cat "$3" > /dev/null
  local t0 t1; t0=$(now); eval "$1"; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
compare_on_disk() {  # cold|warm, name, tool command, cat command, set-up, file to warm
  local tool_times="" cat_times="" i
  for i in $(seq 1 "$runs"); do
    if [ "$1" = cold ]; then
      tool_times+="$(elapsed_cold "$3" "$5")"$'\n'
      cat_times+="$(elapsed_cold "$4" "$5")"$'\n'
    else
      tool_times+="$(elapsed_warm "$3" "$5" "$6")"$'\n'
      cat_times+="$(elapsed_warm "$4" "$5" "$6")"$'\n'
    fi
  done
  local t c
  t=$(printf '%s' "$tool_times" | median)
  c=$(printf '%s' "$cat_times" | median)
  awk -v what="$2 ($1)" -v t="$t" -v c="$c" -v n="$runs" \
    'BEGIN { printf "%-44s tonleim %.3f s  cat %.3f s  ratio %.2f  (median of %d)\n", what, t, c, t / c, n }'
}
compare() {  # name, tool command, cat command, set-up
  local tool_times="" cat_times="" i
  for i in $(seq 1 "$runs"); do
    tool_times+="$(elapsed "$2" "$4")"$'\n'
    cat_times+="$(elapsed "$3" "$4")"$'\n'
  done
  local t c
  t=$(printf '%s' "$tool_times" | median)
  c=$(printf '%s' "$cat_times" | median)
  awk -v what="$1" -v t="$t" -v c="$c" -v n="$runs" \
    'BEGIN { printf "%-44s tonleim %.3f s  cat %.3f s  ratio %.2f  (median of %d)\n", what, t, c, t / c, n }'
}

join_new='"$tool" out.mp3 in1.mp3 in2.mp3 </dev/null >/dev/null'
cat_new='cat in1.mp3 in2.mp3 > out.mp3'
fresh='rm -f out.mp3'

if [ "${3:-all}" != cold ]; then
cbr_inputs
compare "plain CBR frames, two 200 MB into new" "$join_new" "$cat_new" "$fresh"
head -c 1000000 in2.mp3 > small.mp3
cp in1.mp3 base.mp3
rm -f in1.mp3 in2.mp3 out.mp3
compare "/V: 1 MB into a 200 MB output" \
  'echo F | "$tool" front.mp3 small.mp3 /V >/dev/null' \
  'cat front.mp3 > "$TMPDIR/tail" && cat small.mp3 "$TMPDIR/tail" > front.mp3 && rm "$TMPDIR/tail"' \
  'cp base.mp3 front.mp3'
rm -f base.mp3 small.mp3 front.mp3

vbr_inputs
compare "lame VBR with summary frames, two 200 MB" "$join_new" "$cat_new" "$fresh"
rm -f in1.mp3 in2.mp3 out.mp3

frameless_inputs
compare "no frames at all, two 200 MB into new" "$join_new" "$cat_new" "$fresh"
rm -f in1.mp3 in2.mp3 out.mp3
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "cold-cache comparisons skipped: dropping the page cache needs root"
  exit 0
fi
# A 300 MB output with an ID3v2 tag (4 KiB) and an ID3v1 tag, and a 1 MB input.
{ printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' '\061'; } > frames
size=$((300 * 1024 * 1024)); doubled frames
tagged frames base.mp3
{ printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' '\062'; } > frames
size=$((1024 * 1024)); doubled frames
head -c "$size" frames > small.mp3; rm frames
restore='cp base.mp3 big.mp3; rm -f new.mp3'
for cache in cold warm; do
  compare_on_disk "$cache" "/V: 1 MB into a 300 MB output" \
    'echo F | "$tool" big.mp3 small.mp3 /V >/dev/null' 'cat small.mp3 > new.mp3' "$restore" big.mp3
  compare_on_disk "$cache" "append: 1 MB to a 300 MB output" \
    'echo F | "$tool" big.mp3 small.mp3 >/dev/null' 'cat small.mp3 > new.mp3' "$restore" big.mp3
done
rm -f base.mp3 big.mp3 small.mp3 new.mp3
