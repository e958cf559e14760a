#!/usr/bin/python3
"""Makes the benchmark's folder: a few real MP3 files encoded by lame (a few
MB each, CBR and VBR, tagged by mutagen in ID3v2.3 and ID3v2.4 with a 50 KB
cover and the usual text frames) and COUNT hard links to them.

Usage: make_files.py WORKDIR COUNT
"""

import os
import random
import subprocess
import sys

from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK

# (name, lame options, ID3v2 version); 150 s of audio: 2.4 MB at 128 kbit/s.
SOURCES = [
    ("cbr128", ["-b", "128"], 3),
    ("vbr", ["-V", "2"], 4),
    ("cbr192", ["-b", "192"], 3),
]
SECONDS = 150


def encode(path, options):
    pcm = subprocess.run(
        ["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         f"sine=frequency=330:beep_factor=3:duration={SECONDS}", "-f", "lavfi", "-i",
         f"anoisesrc=amplitude=0.05:duration={SECONDS}", "-filter_complex",
         "amix=inputs=2,aformat=channel_layouts=stereo", "-ar", "44100", "-f", "wav", "-"],
        check=True, capture_output=True).stdout
    subprocess.run(["lame", "--silent"] + options + ["-", path], input=pcm, check=True)


def cover(size=50 * 1024):
    rnd = random.Random(50)
    return b"\xff\xd8\xff\xe0" + bytes(rnd.randrange(256) for _ in range(size - 6)) + b"\xff\xd9"


def tag(path, version, number):
    tags = ID3()
    tags.add(TIT2(encoding=1, text=[f"Titel Nummer {number}"]))
    tags.add(TPE1(encoding=1, text=["Künstlerin"]))
    tags.add(TALB(encoding=0, text=["Benchmark"]))
    tags.add(TRCK(encoding=0, text=[str(number)]))
    tags.add(TDRC(encoding=0, text=["2024"]))
    tags.add(TCON(encoding=0, text=["(17)Rock"]))
    tags.add(COMM(encoding=1, lang="eng", desc="", text=["Ein Kommentar"]))
    tags.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover()))
    if version == 3:
        tags.update_to_v23()
    tags.save(path, v2_version=version)


def main():
    workdir, count = sys.argv[1], int(sys.argv[2])
    sources = os.path.join(workdir, "sources")
    files = os.path.join(workdir, "files")
    os.makedirs(sources, exist_ok=True)
    os.makedirs(files, exist_ok=True)
    paths = []
    for number, (name, options, version) in enumerate(SOURCES, 1):
        path = os.path.join(sources, name + ".mp3")
        if not os.path.exists(path):
            encode(path + ".part", options)
            tag(path + ".part", version, number)
            os.rename(path + ".part", path)
        paths.append(path)
    for i in range(count):
        link = os.path.join(files, f"{i:05d}.mp3")
        if not os.path.exists(link):
            os.link(paths[i % len(paths)], link)
    for path in paths:
        print(f"{os.path.basename(path)}: {os.path.getsize(path)} bytes")


if __name__ == "__main__":
    main()
