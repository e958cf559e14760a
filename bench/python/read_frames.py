"""Reading every frame of 2,000 tagged files in one process: the Python
module tagwerk against mutagen.id3 doing the same (each frame's fields
touched), alternating, one run each at a time; prints the median of each
and the ratio.
Usage: read_frames.py FOLDER RUNS  (with tagwerk importable)"""
import os
import statistics
import sys
import time

from mutagen import id3

import tagwerk


def with_tagwerk(paths):
    count = 0
    for path in paths:
        for frame in tagwerk.open(path).tags:
            count += len(frame.id)
            if frame.kind == tagwerk.FrameKind.TEXT:
                count += len(frame.text)
    return count


def with_mutagen(paths):
    count = 0
    for path in paths:
        for frame in id3.ID3(path).values():
            count += len(frame.FrameID)
            if isinstance(frame, id3.TextFrame):
                count += len(frame.text)
    return count


def main():
    folder, runs = sys.argv[1], int(sys.argv[2])
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".mp3"))
    times = {"tagwerk": [], "mutagen": []}
    readers = {"tagwerk": with_tagwerk, "mutagen": with_mutagen}
    for _ in range(runs):
        for name, reader in readers.items():
            start = time.perf_counter()
            reader(paths)
            times[name].append(time.perf_counter() - start)
    ours, theirs = statistics.median(times["tagwerk"]), statistics.median(times["mutagen"])
    print("%d files, %d runs each, alternating" % (len(paths), runs))
    print("tagwerk  median %.3f s" % ours)
    print("mutagen  median %.3f s" % theirs)
    print("tagwerk is %.1fx as fast as mutagen" % (theirs / ours))


if __name__ == "__main__":
    main()
