#!/usr/bin/env bash
# Counts the flushes (fsync and fdatasync, every thread) that one change
# of a file costs, per path of the write transaction: a title set in the
# tag's padding, a tag grown on a small file (the audio moves), a tag
# grown on a 1.2 MB file (blocks inserted at the front where the file
# system can), an appending join, and /V on its moving and block paths
# (into the old tag's padding, and with blocks inserted).
# Usage: bench/flushes.sh [build directory] [work directory]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build/cc}" && pwd)"
work="${2:-$root/build/bench-flushes}"
tag="$build/tests/tonleim-tag"; join="$build/tests/tonleim"
[ -x "$tag" ] || tag="$build/tonleim-tag"
[ -x "$join" ] || join="$build/tonleim"
mkdir -p "$work"; cd "$work"
export TMPDIR="$work"

# MPEG-1 layer III frames of 417 bytes behind a tag of the given padding.
frames() { { printf '\377\373\220\000'; head -c 413 /dev/zero | tr '\0' '\021'; } > frame
  for _ in $(seq 1 "$1"); do cat frame; done; rm frame; }
tagged() {  # padding, frame count
  local size=$(( 16 + $1 ))
  printf 'ID3\003\000\000'
  printf "\\$(printf %03o $(( (size >> 21) & 127 )))\\$(printf %03o $(( (size >> 14) & 127 )))"
  printf "\\$(printf %03o $(( (size >> 7) & 127 )))\\$(printf %03o $(( size & 127 )))"
  printf 'TIT2\000\000\000\006\000\000\000Title'; head -c "$1" /dev/zero
  frames "$2"
}
tagged 2048 40 > small.mp3
tagged 64 40 > tight.mp3
tagged 64 2900 > large.mp3
tagged 300000 4000 > padded-large.mp3
tagged 2048 4000 > tight-large.mp3
frames 40 > in.mp3
frames 1000 > in-large.mp3
head -c 200000 /dev/urandom > long.txt

count() {  # name, set-up, command
  eval "$2"
  local n
  n=$(strace -f -qq -e trace=fsync,fdatasync -o trace.txt bash -c "$3" >/dev/null 2>&1; grep -c 'fsync\|fdatasync' trace.txt || true)
  printf '%-28s %s\n' "$1" "$n"
}
count "title set in place" "cp small.mp3 f.mp3" "'$tag' set --title Neu f.mp3"
count "tag grown, small file" "cp tight.mp3 f.mp3" "'$tag' set --comment \"\$(head -c 3000 long.txt | base64 -w0)\" f.mp3"
count "tag grown, 1.2 MB file" "cp large.mp3 f.mp3" "'$tag' set --comment \"\$(head -c 3000 long.txt | base64 -w0)\" f.mp3"
count "append join" "cp small.mp3 out.mp3" "echo F | '$join' out.mp3 in.mp3"
count "/V moving path" "cp small.mp3 out.mp3" "echo F | '$join' out.mp3 in.mp3 /V"
count "/V block path, in padding" "cp padded-large.mp3 out.mp3" "echo F | '$join' out.mp3 in.mp3 /V"
count "/V block path, blocks in" "cp tight-large.mp3 out.mp3" "echo F | '$join' out.mp3 in.mp3 /V"
count "/V blocks in, 300 KB padding" "cp padded-large.mp3 out.mp3" "echo F | '$join' out.mp3 in-large.mp3 /V"
