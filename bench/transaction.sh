#!/usr/bin/env bash
# Times the changes that run through the write transaction against programs
# that do the same job without one, and counts the flushes each change costs:
#   1. tonleim-tag set --title on many small files (2 s of lame audio, eight
#      frames with a 30 KB cover, a tag with padding)  against  mid3v2 -t
#   2. an append join of 1 MB onto a large output      against  cat of the 1 MB into a new file
#   3. a join of two 200 MB inputs into a new output   against  cat in1 in2 > new
#   4. a tag grown by a 30 KB picture on a large file  against  mutagen doing the same
#   5. /V: 1 MB joined in front of a large output      against  cat of the 1 MB into a new file
# One run: the tool and its rival alternate, RUNS times each, every command
# followed by sync so that its data is on the disk; the medians and their
# ratio are printed. 2 and 3 start from a cold page cache when the script
# runs as root (drop_caches), else from a warm one (the script says so); the
# others from a warm one. Then the fsync calls of one change of each kind
# (strace -c).
# Usage: bench/transaction.sh [runs] [work directory] [large file in MB] [input MB] [files]
#   (defaults 5, /var/tmp/tonleim-bench-transaction, 300, 200, 200; needs
#   about 3 × large + 4 × input MB on a disk, not a tmpfs)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
runs="${1:-5}"
work="${2:-/var/tmp/tonleim-bench-transaction}"
large_mb="${3:-300}"
input_mb="${4:-200}"
files="${5:-200}"
for program in lame ffmpeg mid3v2 strace; do
  command -v "$program" >/dev/null || { echo "$program is needed" >&2; exit 1; }
done
release_build tonleim tonleim-tag
tool="$build/tonleim"
tagtool="$build/tonleim-tag"
export tool tagtool  # the flush count runs the commands in a shell of their own
mkdir -p "$work/tmp"
work="$(cd "$work" && pwd)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
cd "$work"

if [ "$(id -u)" = 0 ]; then
  coldest=cold
else
  coldest=warm
  echo "not root: the page cache cannot be dropped, the cold figures are warm ones" >&2
fi

# ---------------------------------------------------------------- files

doubled() {  # $1 = file, $2 = bytes: doubles the file until it has at least that many
  while [ "$(stat -c %s "$1")" -lt "$2" ]; do cat "$1" "$1" > "$1.x"; mv "$1.x" "$1"; done
}
frames() {  # $1 = file, $2 = byte of the bodies, $3 = bytes: 128 kbit/s frames, 417 bytes each
  { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' "$2"; } > "$1"
  doubled "$1" "$3"
}
tagged() {  # $1 = audio, $2 = result: a small ID3v2 tag with little padding, the audio, an ID3v1 tag
  { printf 'ID3\003\000\000\000\000\000\042'
    printf 'TIT2\000\000\000\006\000\000\000Title'; head -c 18 /dev/zero
    cat "$1"; printf 'TAG'; head -c 125 /dev/zero; } > "$2"
  rm "$1"
}

# A real JPEG of about 30 KB (noise compresses badly): the tool checks pictures.
ffmpeg -v error -y -f lavfi -i "nullsrc=s=244x180,geq=random(1)*255:128:128" -frames:v 1 -q:v 3 cover.jpg
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=2" -ac 2 short.wav
lame --quiet -b 128 --tt Titel --ta Künstler --tl Album --ty 2024 --tn 1 --tg Rock --tc Kommentar \
  --ti cover.jpg --pad-id3v2-size 4096 short.wav song.mp3
rm short.wav
mkdir template
for i in $(seq -w 1 "$files"); do cp song.mp3 "template/$i.mp3"; done
frames audio "\\061" $((large_mb * 1024 * 1024)); tagged audio large.mp3
frames small.mp3 "\\062" $((1024 * 1024)); truncate -s $((2515 * 417)) small.mp3
frames audio "\\063" $((input_mb * 1024 * 1024)); tagged audio in1.mp3
frames audio "\\064" $((input_mb * 1024 * 1024)); tagged audio in2.mp3

# ---------------------------------------------------------------- timing

settle() {  # $1 = cold|warm, $2 = file to read into the cache when warm
  sync
  if [ "$1" = cold ]; then echo 3 > /proc/sys/vm/drop_caches; else cat "$2" > /dev/null; fi
}
timed() {  # $1 = command, $2 = set-up, $3 = cold|warm, $4 = file to warm: seconds until on the disk
  eval "$2"
  settle "$3" "$4"
  local t0 t1; t0=$(now); eval "$1" >/dev/null; sync; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}
compare() {  # name, rival's name, tool command, rival command, set-up, cold|warm, file to warm
  local tool_times="" rival_times="" i
  for i in $(seq 1 "$runs"); do
    tool_times+="$(timed "$3" "$5" "$6" "$7")"$'\n'
    rival_times+="$(timed "$4" "$5" "$6" "$7")"$'\n'
  done
  local t r
  t=$(printf '%s' "$tool_times" | median)
  r=$(printf '%s' "$rival_times" | median)
  awk -v what="$1 ($6)" -v rival="$2" -v t="$t" -v r="$r" -v n="$runs" \
    'BEGIN { printf "%-48s tonleim %.3f s  %s %.3f s  ratio %.2f  (median of %d)\n", what, t, rival, r, t / r, n }'
}

restore_files='rm -rf set; cp -r template set'
restore_large='cp large.mp3 big.mp3; rm -f new.mp3'
mutagen_grow='/usr/bin/python3 -c "
import sys
from mutagen.id3 import ID3, APIC
tags = ID3(sys.argv[1])
tags.add(APIC(encoding=0, mime=\"image/jpeg\", type=3, desc=\"\", data=open(\"cover.jpg\", \"rb\").read()))
tags.save(sys.argv[1], v1=1)
" big.mp3'

compare "set --title on $files files" mid3v2 \
  '"$tagtool" set --title Neu set/*.mp3' 'mid3v2 -t Neu set/*.mp3' "$restore_files" warm set/"$(ls template | head -1)"
compare "append: 1 MB to a $large_mb MB output" cat \
  'echo F | "$tool" big.mp3 small.mp3' 'cat small.mp3 > new.mp3' "$restore_large" "$coldest" big.mp3
compare "join: two $input_mb MB into a new output" cat \
  '"$tool" new.mp3 in1.mp3 in2.mp3 </dev/null' 'cat in1.mp3 in2.mp3 > new.mp3' 'rm -f new.mp3' "$coldest" in1.mp3
compare "tag grown by 30 KB on a $large_mb MB file" mutagen \
  '"$tagtool" set big.mp3 --v2 --picture cover.jpg' "$mutagen_grow" "$restore_large" warm big.mp3
compare "/V: 1 MB into a $large_mb MB output" cat \
  'echo F | "$tool" big.mp3 small.mp3 /V' 'cat small.mp3 > new.mp3' "$restore_large" warm big.mp3

# ---------------------------------------------------------------- flushes

fsyncs() {  # $1 = command, $2 = set-up: fsync and fdatasync calls of the command
  eval "$2"
  strace -f -c -o fsyncs.txt -e trace=fsync,fdatasync bash -c "$1" >/dev/null
  awk '$NF ~ /^f(data)?sync$/ { n += $4 } END { print n + 0 }' fsyncs.txt
}
one_file='rm -f one.mp3; cp song.mp3 one.mp3'
many=$(fsyncs '"$tagtool" set --title Neu set/*.mp3' "$restore_files")
printf 'fsync calls: set --title on one file %s, on %s files %s (%s a file); append %s; join into a new output %s; ' \
  "$(fsyncs '"$tagtool" set --title Neu one.mp3' "$one_file")" "$files" "$many" \
  "$(awk -v n="$many" -v f="$files" 'BEGIN { printf "%.1f", n / f }')" \
  "$(fsyncs 'echo F | "$tool" big.mp3 small.mp3' "$restore_large")" \
  "$(fsyncs '"$tool" new.mp3 in1.mp3 in2.mp3 </dev/null' 'rm -f new.mp3')"
printf 'tag grown by blocks %s; /V %s\n' \
  "$(fsyncs '"$tagtool" set big.mp3 --v2 --picture cover.jpg' "$restore_large")" \
  "$(fsyncs 'echo F | "$tool" big.mp3 small.mp3 /V' "$restore_large")"
