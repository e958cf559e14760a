#!/usr/bin/env bash
# The measured peer table: tonleim-tag, mid3v2, eyeD3, id3v2 and kid3-cli on
# the everyday tag tasks (each result checked with mutagen) and their speed
# on 200 files. Prints a Markdown table and the speed lines.
# Usage: bench/peers.sh [tonleim-tag binary]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
tool="${1:-$root/build/release/tonleim-tag}"
bash "$root/scripts/setup.sh" lame python3-mutagen eyed3 id3v2 kid3-cli
if [ ! -x "$tool" ]; then
  release_build tonleim-tag
fi
exec /usr/bin/python3 "$root/bench/peers/peer_table.py" "$tool"
