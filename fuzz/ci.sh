#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a short while on its seeds and on
# a few inputs of the largest size, so that a crash, a broken invariant or a
# read that holds memory out of proportion to its input fails the build.
# Usage: fuzz/ci.sh [seconds per target]   (default 15)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-15}"
build="$root/build/fuzz"
FUZZ_JOBS="$(nproc)" bash "$root/fuzz/build.sh" "$build" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/tonleim-fuzz-ci.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Inputs of 1 MB that cost the readers the most: a tag of empty version 2.2
# frames (plain and unsynchronised), a frame header every 5 bytes, a frame
# read across chunk boundaries and values for a long run of tag setters.
max_len=$((1 << 20))
doubled() {  # $1 = pattern (printf), $2 = bytes: the pattern repeated
  printf "$1" > "$work/unit"
  while [ "$(stat -c %s "$work/unit")" -lt "$2" ]; do
    cat "$work/unit" "$work/unit" > "$work/unit2"; mv "$work/unit2" "$work/unit"
  done
  head -c "$2" "$work/unit"
}
empty_frame_tag() {  # $1 = flags byte (octal)
  local size=$(( (max_len - 10) / 6 * 6 ))
  printf "ID3\\002\\000\\$1"
  printf "\\$(printf %03o $(((size >> 21) & 127)))\\$(printf %03o $(((size >> 14) & 127)))"
  printf "\\$(printf %03o $(((size >> 7) & 127)))\\$(printf %03o $((size & 127)))"
  doubled 'AAA\000\000\000' "$size"
}
# For the chapter target (byte 0 picks ID3v2.3, the rest is the tag body):
# tables of contents with 255 empty entries each, the most entries a byte of
# input can name, and the smallest chapter frames. A quarter of the largest
# size: each chapter is read, set and written again, which under the
# sanitizers takes seconds per megabyte.
repeated() {  # $1 = file, $2 = bytes: the file's bytes repeated
  cp "$1" "$work/unit"
  while [ "$(stat -c %s "$work/unit")" -lt "$2" ]; do
    cat "$work/unit" "$work/unit" > "$work/unit2"; mv "$work/unit2" "$work/unit"
  done
  head -c "$2" "$work/unit"
}
chapter_frames() {  # $1 = one frame (printf), $2 = zero bytes behind it
  { printf "$1"; head -c "$2" /dev/zero; } > "$work/frame"
  printf '\000'; repeated "$work/frame" $((max_len / 4 - 1))
}
mkdir -p "$work/large/tag" "$work/large/mpeg" "$work/large/frame" "$work/large/content" \
  "$work/large/chapters"
empty_frame_tag 000 > "$work/large/tag/empty_frames"
empty_frame_tag 200 > "$work/large/tag/empty_frames_unsync"
doubled '\377\375\350\000\000' "$max_len" > "$work/large/mpeg/candidates"
chapter_frames 'CTOC\000\000\001\002\000\000\000\003\377' 255 > "$work/large/chapters/full_tables"
chapter_frames 'CHAP\000\000\000\021\000\000' 17 > "$work/large/chapters/tiny_chapters"
# A version 3 frame that asks for the check across the reader's chunk
# boundary (selector 0x81), full of FF 00 and FF E0 pairs.
{ printf '\201TIT2'; doubled '\377\000a\377\340' $((max_len - 5)); } > "$work/large/frame/chunk_run"
# Values for the setter/getter round trips: bytes without a pattern, so
# that nearly every keyed operation adds a frame. A quarter of the largest
# size: their cost grows in step with the input, but every byte is a value.
/usr/bin/python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(23).randbytes(1 << 18))' \
  > "$work/large/content/random"

# Real files as seeds besides the small ones kept in fuzz/corpus: the interop
# corpus (lame encodings tagged by mutagen), sliced for each target.
TMPDIR="$work" /usr/bin/python3 "$root/fuzz/seeds/real_seeds.py" "$work/real" >/dev/null

# Which large inputs suit which target.
large_for() {
  case "$1" in
    ID3v2TagFuzz|ID3v2TagSizesFuzz|MP3FileFuzz) echo "$work/large/tag" ;;
    MpegInfoFuzz) echo "$work/large/mpeg" ;;
    ChapterFuzz) echo "$work/large/chapters" ;;
    ID3v2FrameFuzz) echo "$work/large/frame" ;;
    ID3v2ContentFuzz) echo "$work/large/content" ;;
  esac
}

# Inputs may reach 1 MB; a single allocation above 8 MB is out of proportion
# to that. ASan keeps freed memory for a while, so its quarantine is kept
# small enough for the process to stay under its RSS limit. Each target
# also checks the heap its reads hold against a bound of its own
# (FuzzSupport.h).
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=64"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
limits=(-rss_limit_mb=512 -malloc_limit_mb=8 -timeout=25)
fail() {  # $1 = target, $2 = log
  tail -n 40 "$2"
  for crash in "$work/artifacts/$1"/*; do
    [ -f "$crash" ] && cp "$crash" "$root/build/fuzz/" && echo "input kept: build/fuzz/$(basename "$crash")"
  done
  exit 1
}
for target in ID3v2TagFuzz ID3v2TagSizesFuzz ID3v2TagWriteFuzz ID3v2ContentFuzz ID3v2FrameFuzz \
    MpegInfoFuzz ID3v1TagFuzz SummaryFrameFuzz MP3FileFuzz ChapterFuzz; do
  mkdir -p "$work/corpus/$target" "$work/artifacts/$target" "$work/real/$target"
  log="$work/$target.log"
  # The large inputs once each: they are slow, and fuzzing from them would
  # leave few runs for everything else.
  large="$(large_for "$target")"
  if [ -n "$large" ]; then
    echo "== fuzz: $target on the 1 MB inputs"
    "$build/$target" "${limits[@]}" -artifact_prefix="$work/artifacts/$target/" "$large"/* \
      >"$log" 2>&1 || fail "$target" "$log"
  fi
  echo "== fuzz: $target for $seconds s"
  "$build/$target" "$work/corpus/$target" "$root/fuzz/corpus/$target" "$work/real/$target" \
    "${limits[@]}" \
    -max_total_time="$seconds" -max_len="$max_len" -artifact_prefix="$work/artifacts/$target/" \
    >"$log" 2>&1 || fail "$target" "$log"
  grep -E '^(Done|tonleim-fuzz)' "$log" || true
done
echo "== fuzz: every target ran clean"
