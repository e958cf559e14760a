#!/usr/bin/python3
"""Makes the tag tool benchmark's folder: COUNT MP3 files of about 60 KB
(3 s of lame audio at 128 kbit/s) with a 12 KB cover and 16 frames, tagged by
mutagen in ID3v2.3 and ID3v2.4, each its own file.

Usage: make_files.py WORKDIR COUNT
"""

import os
import random
import shutil
import subprocess
import sys

from mutagen.id3 import (APIC, COMM, ID3, PRIV, TALB, TCOM, TCON, TDRC, TIT2, TPE1, TPE2,
                         TPOS, TRCK, TXXX, USLT, WOAR)


def main():
    work, count = sys.argv[1], int(sys.argv[2])
    folder = os.path.join(work, "files")
    if os.path.isdir(folder) and len(os.listdir(folder)) == count:
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    source = os.path.join(work, "source.mp3")
    pcm = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                          "sine=frequency=330:beep_factor=3:duration=3", "-ac", "2", "-ar",
                          "44100", "-f", "wav", "-"], check=True, capture_output=True).stdout
    subprocess.run(["lame", "--silent", "-b", "128", "-", source], input=pcm, check=True)
    rnd = random.Random(7)
    cover = b"\xff\xd8\xff\xe0" + bytes(rnd.randrange(256) for _ in range(12 * 1024)) + b"\xff\xd9"
    with open(source, "rb") as f:
        audio = f.read()
    for number in range(count):
        path = os.path.join(folder, f"{number:05d}.mp3")
        with open(path, "wb") as f:
            f.write(audio)
        tags = ID3()
        for frame in (TIT2(encoding=1, text=[f"Titel Nummer {number}"]),
                      TPE1(encoding=1, text=["Künstlerin"]), TPE2(encoding=0, text=["Band"]),
                      TALB(encoding=0, text=["Benchmark"]), TRCK(encoding=0, text=[str(number)]),
                      TPOS(encoding=0, text=["1/2"]), TDRC(encoding=0, text=["2024"]),
                      TCON(encoding=0, text=["(17)Rock"]), TCOM(encoding=1, text=["Komponist"]),
                      COMM(encoding=1, lang="eng", desc="", text=["Ein Kommentar"]),
                      USLT(encoding=1, lang="deu", desc="", text="Zeile\nZeile"),
                      TXXX(encoding=0, desc="MOOD", text=["ruhig"]),
                      TXXX(encoding=0, desc="CATALOG", text=[f"C{number}"]),
                      WOAR(url="https://artist.example/"),
                      PRIV(owner="bench", data=b"\x01\x02\x03"),
                      APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=cover)):
            tags.add(frame)
        tags.save(path, v2_version=3 if number % 2 else 4)


if __name__ == "__main__":
    main()
