"""Seeds every fuzz target with real files: the interop corpus (lame
encodings tagged by mutagen, ID3v1 records written by hand) is built into a
temporary folder, and each target receives the slice of each file it reads.

Usage: python3 fuzz/seeds/real_seeds.py <output folder>
Writes <output folder>/<target>/<file>; nothing is kept in the repository.

| Target                              | Slice                                     |
| ----------------------------------- | ----------------------------------------- |
| ID3v2TagFuzz, ID3v2TagSizesFuzz,    | the ID3v2 tag (header, body, footer)      |
| ID3v2ContentFuzz                    |                                           |
| ID3v2TagWriteFuzz                   | the tag and the first 1 KiB behind it     |
| ID3v2FrameFuzz                      | each frame as selector, ID, header, body; |
|                                     | the file from its first frame on; all     |
|                                     | files end to end (over two reader chunks) |
| MpegInfoFuzz, MP3FileFuzz           | the whole file                            |
| ID3v1TagFuzz                        | the last 1 KiB                            |
| SummaryFrameFuzz                    | the first 2 KiB of audio; the last 1 KiB  |
"""

import hashlib
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "tests", "interop"))
import corpus  # noqa: E402  (needs mutagen, lame and ffmpeg)

# ID3v2 header: "ID3" (3), version (1), revision (1), flags (1), size (4,
# 7 bits a byte); a footer of 10 more bytes when flag 0x10 is set.
HEADER_SIZE = 10
FOOTER_FLAG = 0x10
EXTENDED_HEADER_FLAG = 0x40
UNSYNC_FLAG = 0x80
TAIL_SIZE = 1024
BEHIND_TAG = 1024
FIRST_AUDIO = 2048

# The frame target's selector byte: (byte & 0x0F) % 3 + 2 is the version,
# bit 0x80 also runs the de-unsynchronisation across a chunk boundary.
CHUNK_BOUNDARY_RUN = 0x80


def syncsafe(data):
    return (data[0] << 21) | (data[1] << 14) | (data[2] << 7) | data[3]


def tag_size(data):
    """Bytes the ID3v2 tag at the file's start takes, 0 when there is none."""
    if len(data) < HEADER_SIZE or data[:3] != b"ID3":
        return 0
    size = HEADER_SIZE + syncsafe(data[6:10])
    if data[5] & FOOTER_FLAG:
        size += HEADER_SIZE
    return min(size, len(data))


def frames(tag):
    """(version, frame bytes from the ID on) of each frame in a tag that is
    not unsynchronised as a whole and has no extended header."""
    version, flags = tag[3], tag[5]
    if version not in (3, 4) or flags & (UNSYNC_FLAG | EXTENDED_HEADER_FLAG):
        return []
    body_end = HEADER_SIZE + syncsafe(tag[6:10])
    out = []
    at = HEADER_SIZE
    # Frame header (versions 3 and 4): ID (4), size (4; 7 bits a byte in
    # version 4), flags (2).
    while at + HEADER_SIZE <= body_end and tag[at] != 0:
        raw = tag[at + 4:at + 8]
        size = syncsafe(raw) if version == 4 else int.from_bytes(raw, "big")
        end = at + HEADER_SIZE + size
        if end > body_end:
            break
        out.append((version, tag[at:end]))
        at = end
    return out


def slices(data):
    """{target: [seed bytes]} for one file."""
    size = tag_size(data)
    tail = data[-TAIL_SIZE:]
    out = {
        "MpegInfoFuzz": [data],
        "MP3FileFuzz": [data],
        "ID3v1TagFuzz": [tail],
        "SummaryFrameFuzz": [data[size:size + FIRST_AUDIO], tail],
    }
    if size:
        tag = data[:size]
        out["ID3v2TagFuzz"] = [tag]
        out["ID3v2TagSizesFuzz"] = [tag]
        out["ID3v2ContentFuzz"] = [tag]
        out["ID3v2TagWriteFuzz"] = [data[:size + BEHIND_TAG]]
        tag_frames = frames(tag)
        out["ID3v2FrameFuzz"] = [
            bytes([selector]) + frame
            for version, frame in tag_frames
            for selector in (version - 2, (version - 2) | CHUNK_BOUNDARY_RUN)]
        if tag_frames:
            out["ID3v2FrameFuzz"].append(from_first_frame(data))
    return out


def from_first_frame(data):
    """The frame target's input for the file's first frame with everything
    behind it as the stream: the unsynchronisation checks, the one across the
    chunk boundary included, run over the whole file."""
    return bytes([(data[3] - 2) | CHUNK_BOUNDARY_RUN]) + data[HEADER_SIZE:]


def end_to_end(contents):
    """All files behind the first frame of the first tagged one: an input of
    several reader chunks (64 KiB), so that the frame target starts from
    sizes where the chunk boundary is crossed more than once."""
    first = next(data for data in contents if tag_size(data) and frames(data[:tag_size(data)]))
    rest = b"".join(data for data in contents if data is not first)
    return from_first_frame(first) + rest


def write_seed(output, target, seed):
    folder = os.path.join(output, target)
    os.makedirs(folder, exist_ok=True)
    # Named by content, as libFuzzer names its inputs: equal slices of
    # different files are kept once.
    name = "real-" + hashlib.sha1(seed).hexdigest()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(seed)


def write_seeds(files, output):
    contents = []
    for path in files:
        with open(path, "rb") as f:
            contents.append(f.read())
    count = 0
    for data in contents:
        for target, seeds in slices(data).items():
            for seed in seeds:
                write_seed(output, target, seed)
                count += 1
    write_seed(output, "ID3v2FrameFuzz", end_to_end(contents))
    return count + 1


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: real_seeds.py <output folder>")
    output = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tonleim-real-seeds.") as work:
        files, _ = corpus.build(work)
        paths = sorted(path for path, _, _ in files.values())
        count = write_seeds(paths, output)
    print(f"{count} seeds from {len(paths)} real files in {output}")


if __name__ == "__main__":
    main()
