#!/usr/bin/env bash
# Reading 2,000 files in one process: `tonleim-tag show --json` against a
# TagLib program that reads and prints every frame and the audio properties
# (bench/tagtool/TagLibShow.cpp), wall time and peak memory, alternating,
# median of the runs. Also one file of 500 MB, 50 runs to a sample.
# Usage: bench/tagtool.sh [tonleim-tag binary] [work directory] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
tool="${1:-$root/build/release/tonleim-tag}"
work="${2:-$root/build/bench-tagtool}"
runs="${3:-5}"
bash "$root/scripts/setup.sh" g++ pkg-config libtag1-dev lame ffmpeg python3-mutagen
mkdir -p "$work"
if [ ! -x "$tool" ]; then
  release_build tonleim-tag
fi
g++ -O2 -std=c++20 -o "$work/taglib_show" "$root/bench/tagtool/TagLibShow.cpp" \
  $(pkg-config --cflags --libs taglib)
/usr/bin/python3 "$root/bench/tagtool/make_files.py" "$work" 2000
if [ ! -f "$work/big.mp3" ]; then
  # 500 MB: the 3 s of audio many times over behind one tag.
  head -c 60000 "$work/files/00001.mp3" > "$work/big.mp3"
  tail -c +20000 "$work/files/00001.mp3" > "$work/chunk"
  for _ in $(seq 12000); do cat "$work/chunk"; done >> "$work/big.mp3"
fi

measure() {  # prints "seconds kilobytes cpu-seconds"
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" >/dev/null
  awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' "$work/time" > "$work/time.sum"
  mv "$work/time.sum" "$work/time"
  cat "$work/time"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One file takes a few milliseconds, below what the clock of `time` tells
# apart: each sample of it is 50 runs in a row, given per run.
repeat=(bash -c 'n="$1"; shift; for _ in $(seq "$n"); do "$@" >/dev/null; done' repeat)

for what in "2000 files" "500 MB file"; do
  if [ "$what" = "2000 files" ]; then
    times=1; set -- "$work"/files/*.mp3
  else
    times=50; set -- "$work/big.mp3"
  fi
  : > "$work/ours"; : > "$work/theirs"
  measure "${repeat[@]}" "$times" "$tool" show --json "$@" >/dev/null
  measure "${repeat[@]}" "$times" "$work/taglib_show" "$@" >/dev/null
  for run in $(seq "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
      measure "${repeat[@]}" "$times" "$tool" show --json "$@" >> "$work/ours"
      measure "${repeat[@]}" "$times" "$work/taglib_show" "$@" >> "$work/theirs"
    else
      measure "${repeat[@]}" "$times" "$work/taglib_show" "$@" >> "$work/theirs"
      measure "${repeat[@]}" "$times" "$tool" show --json "$@" >> "$work/ours"
    fi
  done
  per_run() { awk -v n="$times" '{printf "%.4f\n", $1 / n}'; }
  ours=$(cut -d' ' -f1 "$work/ours" | per_run | median)
  theirs=$(cut -d' ' -f1 "$work/theirs" | per_run | median)
  ours_kb=$(cut -d' ' -f2 "$work/ours" | median); theirs_kb=$(cut -d' ' -f2 "$work/theirs" | median)
  # CPU time besides the wall time: on a machine others share, the wall
  # time of two threads says more about the neighbours than about the tool.
  ours_cpu=$(cut -d' ' -f3 "$work/ours" | per_run | median)
  theirs_cpu=$(cut -d' ' -f3 "$work/theirs" | per_run | median)
  echo "$what: tonleim-tag ${ours} s (CPU ${ours_cpu} s), ${ours_kb} KB peak;" \
    "TagLib ${theirs} s (CPU ${theirs_cpu} s), ${theirs_kb} KB peak;" \
    "TagLib time / ours $(awk -v a="$ours" -v b="$theirs" 'BEGIN {if (a > 0) printf "%.2f", b / a; else print "n/a"}')"
done
