#!/usr/bin/env bash
# Times a /G join (gapless seams) against the same join without /G, in CPU
# seconds of the tool (median of the runs, alternating in one run):
#   100 one-minute parts cut at sample positions from one continuous
#   signal (a slow sweep under pink noise), each encoded by lame at 128 kbit/s.
# Prints the CPU per seam on top of the plain join (goal: at most 50 ms)
# and the share of the audio that /G encoded anew (frames of the output
# that are in none of the parts).
# Usage: bench/gapless.sh [runs] [parts] [work directory]   (needs about 200 MB)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
runs="${1:-3}"
parts="${2:-100}"
work="${3:-/tmp/tonleim-bench-gapless}"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
release_build tonleim
tool="$build/tonleim"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
cd "$work"

seconds=$((parts * 60 + 1))
ffmpeg -v error -f lavfi -i "sine=frequency=300:beep_factor=0:duration=$seconds:sample_rate=44100" \
  -f lavfi -i "anoisesrc=d=$seconds:c=pink:r=44100:a=0.05" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" all.wav -y
for n in $(seq 0 $((parts - 1))); do
  # Cut points off the frame grid: every part gets another padding.
  start=$((n * 2646000 + n * 97)); end=$(((n + 1) * 2646000 + (n + 1) * 97))
  ffmpeg -v error -i all.wav -af "atrim=start_sample=$start:end_sample=$end" part.wav -y
  lame --quiet -b 128 part.wav "$(printf 'teil%03d.mp3' "$n")"
done
rm -f all.wav part.wav

cpu() {  # prints the CPU seconds of "$1", the output removed first
  rm -f joined.mp3
  cpu_seconds "$1"
}

plain="\"$tool\" joined.mp3 teil*.mp3 </dev/null >/dev/null"
gapless="\"$tool\" joined.mp3 teil*.mp3 /G </dev/null >/dev/null"
eval "$plain"  # warms the page cache for both
plain_times="" gapless_times=""
for i in $(seq 1 "$runs"); do
  plain_times+="$(cpu "$plain")"$'\n'
  gapless_times+="$(cpu "$gapless")"$'\n'
done
rm -f joined.mp3
eval "$gapless"
share=$(/usr/bin/python3 - joined.mp3 teil*.mp3 <<'PY'
import sys
def frames(name):
    d = open(name, 'rb').read(); i = 0; out = []
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    while i + 4 <= len(d):
        if d[i] != 0xFF or d[i + 1] & 0xE0 != 0xE0: i += 1; continue
        length = 144000 * rates[d[i + 2] >> 4] // 44100 + ((d[i + 2] >> 1) & 1)
        if length <= 0: i += 1; continue
        out.append(d[i:i + length]); i += length
    return out
joined = frames(sys.argv[1])
known = set(f for name in sys.argv[2:] for f in frames(name))
print('%.2f' % (100.0 * sum(f not in known for f in joined[1:]) / max(len(joined) - 1, 1)))
PY
)
p=$(printf '%s' "$plain_times" | median)
g=$(printf '%s' "$gapless_times" | median)
awk -v p="$p" -v g="$g" -v n="$parts" -v s="$share" 'BEGIN {
  printf "%d one-minute parts: without /G %.3f s CPU, with /G %.3f s: %.1f ms per seam; %s %% of the audio encoded anew\n",
         n, p, g, 1000 * (g - p) / (n - 1), s }'
