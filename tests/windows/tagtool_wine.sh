#!/usr/bin/env bash
# tonleim-tag.exe under Wine on files lame made: set with non-ASCII values
# through the wide command line, show --json, copy, --dry-run; mutagen and
# ffprobe read the result on the Linux side. Wine's environment comes from
# scripts/test-windows.sh.
# Usage: tagtool_wine.sh WINE TONLEIM-TAG.EXE WORKDIR
set -euo pipefail
wine="$1" tool="$2" work="$3"
rm -rf "$work"; mkdir -p "$work"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=2" -y "$work/sine.wav"
lame --silent -b 96 "$work/sine.wav" "$work/a.mp3"
cp "$work/a.mp3" "$work/plain.mp3"
cp "$work/a.mp3" "$work/b.mp3"
win() { echo "Z:$1" | tr / '\\'; }
run() { "$wine" "$tool" "$@" </dev/null; }

run set --title "Wine ☃ Grüße" --frame TPE2=Band --year 2024-05-01 --genre 17 "$(win "$work/a.mp3")"
run show --json "$(win "$work/a.mp3")" > "$work/a.json"
run copy "$(win "$work/a.mp3")" "$(win "$work/b.mp3")"
run set --dry-run --title x "$(win "$work/b.mp3")" > "$work/dry.txt"
status=0
run set --title T "$(win "$work/missing.mp3")" 2>/dev/null || status=$?
/usr/bin/python3 - "$work" "$status" <<'PY'
import json, sys
from mutagen.id3 import ID3
work, status = sys.argv[1], int(sys.argv[2])
problems = []
for name in ("a.mp3", "b.mp3"):
    tag = ID3(f"{work}/{name}")
    got = (str(tag["TIT2"]), str(tag["TPE2"]), str(tag["TDRC"]), tag["TCON"].genres)
    if got != ("Wine ☃ Grüße", "Band", "2024-05-01", ["Rock"]):
        problems.append(f"{name}: mutagen reads {got}")
report = json.load(open(f"{work}/a.json", encoding="utf-8"))["files"][0]
if report["fields"]["title"] != "Wine ☃ Grüße" or report["mpeg"]["bitrate"] != 96000:
    problems.append(f"show --json: {report['fields']}")
if "+ ID3v2 TIT2" not in open(f"{work}/dry.txt", encoding="utf-8", errors="replace").read():
    problems.append("dry run printed no change")
if status != 1:
    problems.append(f"a missing file gave status {status}")
plain = open(f"{work}/plain.mp3", "rb").read()
for name in ("a.mp3", "b.mp3"):
    data = open(f"{work}/{name}", "rb").read()
    size = 0
    for b in data[6:10]:
        size = size * 128 + b
    body = data[10 + size:]
    if body[-128:-125] == b"TAG":
        body = body[:-128]
    if body != plain:
        problems.append(f"{name}: the audio changed")
for problem in problems:
    print("tonleim-tag.exe:", problem)
print("tonleim-tag.exe: " + ("FAILED" if problems else "all checks passed"))
sys.exit(1 if problems else 0)
PY
