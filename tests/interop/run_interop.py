#!/usr/bin/python3
"""Checks tonleim-tag against independent readers on real MP3 files.

Builds a small corpus (corpus.py: lame encodings tagged by mutagen, lame,
ffmpeg, eyeD3 and id3v2), then
  * compares `tonleim-tag show --json` with mutagen frame by frame, with
    mutagen's ID3v1 parser field by field, and with ffprobe on sample rate,
    channels, and for constant bit rate on duration and bit rate;
  * changes copies with `tonleim-tag set` and `remove` and checks that
    mutagen reads what was meant, that nothing else changed, that the audio
    bytes are untouched and that ffmpeg decodes the result without errors;
  * checks that failing commands leave the file byte for byte as it was;
  * makes each kind of frame edit and the version conversions, and checks
    that mutagen and ffprobe read the intended values, that the frames not
    named stay and that the audio is untouched;
  * round-trips every file through show --json | set --from-json - and
    through copy, and works through a folder with -r where one file fails;
  * grows the tag of a lame file of more than 1 MiB on a file system that
    inserts blocks at the start (ext4, XFS) and checks that mutagen, ffprobe
    and ffmpeg read it as they read the file before.

Differences that follow from the library's own rules are listed in
KNOWN_DIFFERENCES with their reason and reported, never silently accepted.
Prints the agreement table; exits 1 on any difference no rule explains.

Usage: run_interop.py --tool PATH/TO/tonleim-tag [--keep DIR]
"""

import argparse
import ctypes
import ctypes.util
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

try:
    import mutagen.id3 as id3
    from mutagen.id3._id3v1 import ParseID3v1
except ImportError:
    sys.exit("interop: python3-mutagen is missing (bash scripts/setup.sh python3-mutagen)")

import corpus  # noqa: E402  (needs mutagen)

# Why a difference is expected, by rule name.
KNOWN_DIFFERENCES = {
    "id3v1 genre": "ID3v1 genre numbers above 125 (the Winamp extensions) read as no genre; "
                   "mutagen names them",
    "id3v1 code page": "ID3v1 text is read in the system's ANSI code page (Windows-1252 "
                       "here), mutagen reads ISO-8859-1: bytes 0x80-0x9F differ (ffmpeg "
                       "writes UTF-8 into ID3v1)",
    "id3v1 truncated": "ID3v1 keeps 30 bytes of title, artist, album and comment; the "
                       "written value is cut there",
    "id3v1 substitute": "ID3v1 text is 8-bit: characters outside the code page become '?'",
    "mutagen reads v1.0 as v1.1": "mutagen reads every ID3v1 record in the v1.1 layout: "
                                  "the 30th comment byte of an ID3v1.0 record becomes its "
                                  "track number; the library tells v1.0 from v1.1",
}

TOOL = None
failures = []
table = defaultdict(lambda: {"match": 0, "explained": defaultdict(list), "failed": 0})


def record(check, ok, detail="", rule=None):
    row = table[check]
    if ok and rule is None:
        row["match"] += 1
    elif ok:
        row["explained"][rule].append(detail)
    else:
        row["failed"] += 1
        failures.append(f"{check}: {detail}")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, **kwargs)


def tool(*args):
    return run([TOOL] + list(args))


def show_json(paths):
    result = tool("show", "--json", *paths)
    if result.returncode != 0:
        raise RuntimeError(f"show failed: {result.stderr.decode(errors='replace')}")
    return {entry["path"]: entry for entry in json.loads(result.stdout)["files"]}


# ---------------------------------------------------------------- mutagen side

def mutagen_content(frame):
    """A mutagen frame in the shape of the tool's "content" object."""
    fid = frame.FrameID
    values = lambda values: [str(v) for v in values]  # noqa: E731
    if fid == "TXXX":
        return {"description": frame.desc, "value": values(frame.text)}
    if fid in ("COMM", "USLT"):
        text = "\0".join(values(frame.text)) if fid == "COMM" else frame.text
        return {"language": frame.lang, "description": frame.desc, "text": text}
    if fid == "WXXX":
        return {"description": frame.desc, "url": frame.url}
    if fid.startswith("W"):
        return {"url": frame.url}
    if fid == "APIC":
        return {"mime": frame.mime, "picture_type": int(frame.type), "description": frame.desc,
                "size": len(frame.data)}
    if fid == "POPM":
        return {"email": frame.email, "rating": frame.rating,
                "counter": getattr(frame, "count", 0)}
    if fid == "PCNT":
        return {"counter": frame.count}
    if fid == "PRIV":
        return {"owner": frame.owner, "size": len(frame.data)}
    if fid.startswith("T"):
        return {"text": values(frame.text)}
    return None


def mutagen_tag(path):
    try:
        return id3.ID3(path, translate=False, load_v1=False)
    except id3.ID3NoHeaderError:
        return None


def mutagen_frames(tag):
    frames = defaultdict(list)
    for frame in tag.values():
        frames[frame.FrameID].append(mutagen_content(frame))
    return frames


def mutagen_id3v1(path):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        if f.tell() < 128:
            return None
        f.seek(-128, os.SEEK_END)
        data = f.read()
    if not data.startswith(b"TAG"):
        return None
    return ParseID3v1(data) or {}


# ------------------------------------------------------------ the comparisons

def compare_value(check, where, ours, theirs, labels=("tonleim-tag", "mutagen")):
    if ours == theirs:
        record(check, True)
    elif (check == "ID3v1 fields" and isinstance(theirs, str) and isinstance(ours, str) and
          ours == theirs.encode("latin1").decode("cp1252", errors="replace")):
        record(check, True, f"{where}: {ours!r} / {theirs!r}", rule="id3v1 code page")
    else:
        record(check, False, f"{where}: {labels[0]} {ours!r}, {labels[1]} {theirs!r}")


def expect_value(check, where, got, wanted):
    compare_value(check, where, got, wanted, labels=("got", "wanted"))


def compare_id3v2(name, report, path):
    tag = mutagen_tag(path)
    ours = report["id3v2"]
    if tag is None:
        record("ID3v2 present", not ours["exists"], f"{name}: tonleim-tag sees a tag")
        return
    record("ID3v2 present", ours["exists"], f"{name}: tonleim-tag sees no tag")
    if not ours["exists"]:
        return
    compare_value("ID3v2 version", name, ours["version"], "%d.%d.%d" % tag.version)
    compare_value("ID3v2 size", name, ours["size"], tag.size)
    compare_value("ID3v2 padding", name, ours["padding"], tag._padding)
    compare_value("ID3v2 header flags", name,
                  ("unsynchronisation" in ours["flags"], "extended_header" in ours["flags"]),
                  (bool(tag.f_unsynch), bool(tag.f_extended)))
    ours_by_id = defaultdict(list)
    for frame in ours["frames"]:
        ours_by_id[frame["id"]].append(frame)
    theirs_by_id = mutagen_frames(tag)
    compare_value("frame list", name, sorted((k, len(v)) for k, v in ours_by_id.items()),
                  sorted((k, len(v)) for k, v in theirs_by_id.items()))
    for fid, theirs_list in theirs_by_id.items():
        for index, (mine, theirs) in enumerate(zip(ours_by_id.get(fid, []), theirs_list)):
            if theirs is None:
                continue
            kind = "private" if fid == "PRIV" else mine["kind"]
            check = f"frame content: {kind}"
            if mine["content"] is None:
                record(check, False, f"{name} {fid}#{index}: no content decoded")
                continue
            for key, value in theirs.items():
                compare_value(check, f"{name} {fid}#{index}.{key}", mine["content"].get(key),
                              value)


def v1_text(frames, key):
    frame = frames.get(key)
    return str(frame.text[0]) if frame is not None else ""


def compare_id3v1(name, report, path):
    theirs = mutagen_id3v1(path)
    ours = report["id3v1"]
    record("ID3v1 present", ours["exists"] == (theirs is not None), name)
    if theirs is None or not ours["exists"]:
        return
    for key, fid in (("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB"),
                     ("year", "TDRC")):
        compare_value("ID3v1 fields", f"{name} {key}", ours[key], v1_text(theirs, fid))
    comment = v1_text(theirs, "COMM")
    track = int(v1_text(theirs, "TRCK") or 0) or None
    if (ours["version"] == "1.0" and len(ours["comment"]) == 30 and ours["track"] is None and
            comment == ours["comment"][:29] and track == ord(ours["comment"][29])):
        record("ID3v1 fields", True, rule="mutagen reads v1.0 as v1.1")
    else:
        compare_value("ID3v1 fields", f"{name} comment", ours["comment"], comment)
        compare_value("ID3v1 fields", f"{name} track", ours["track"], track)
    genre = theirs.get("TCON")
    genre_name = genre.genres[0] if genre is not None and genre.genres else None
    number = int(genre.text[0]) if genre is not None else 255
    if ours["genre"] is None and genre_name and 125 < number:
        record("ID3v1 fields", True, rule="id3v1 genre")
    else:
        compare_value("ID3v1 fields", f"{name} genre", ours["genre"], genre_name)


def compare_fields(name, report, path):
    """The everyday fields: the ID3v2 value, else the ID3v1 value, else null."""
    tag = mutagen_tag(path)
    v1 = mutagen_id3v1(path) or {}
    for key, fid in (("title", "TIT2"), ("artist", "TPE1"), ("album", "TALB")):
        frame = tag.get(fid) if tag is not None else None
        wanted = "\0".join(str(t) for t in frame.text) if frame else (v1_text(v1, fid) or None)
        compare_value("everyday fields", f"{name} {key}", report["fields"][key], wanted)
    frame = tag.get("TCON") if tag is not None else None
    wanted = "\0".join(frame.genres) if frame else None
    if frame is None and "TCON" in v1 and v1["TCON"].genres and int(v1["TCON"].text[0]) <= 125:
        wanted = v1["TCON"].genres[0]
    compare_value("everyday fields", f"{name} genre", report["fields"]["genre"], wanted)


def ffprobe(path):
    result = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                  "stream=sample_rate,channels,bit_rate,duration", "-of", "json", path],
                 check=True)
    return json.loads(result.stdout)["streams"][0]


def compare_audio(name, report, path, audio):
    probe = ffprobe(path)
    mpeg = report["mpeg"]
    record("MPEG found", mpeg["valid"], name)
    if not mpeg["valid"]:
        return
    compare_value("sample rate (ffprobe)", name, mpeg["samplerate"], int(probe["sample_rate"]))
    compare_value("channels (ffprobe)", name, mpeg["channels"], int(probe["channels"]))
    duration = float(probe["duration"])
    bitrate = int(probe["bit_rate"])
    # ffprobe counts the frames too, but estimates a file without a summary
    # frame from its size: within one frame (at most 1152 samples).
    frame_time = 1152 / mpeg["samplerate"]
    if abs(mpeg["duration"] - duration) <= frame_time:
        record("duration within one frame (ffprobe)", True)
    else:
        record("duration within one frame (ffprobe)", False,
               f"{name}: tonleim-tag {mpeg['duration']} s, ffprobe {duration} s")
    if not audio.vbr:
        compare_value("bit rate, CBR (ffprobe)", name, mpeg["bitrate"], bitrate)
    elif abs(mpeg["bitrate"] - bitrate) <= 0.01 * bitrate:
        record("bit rate, VBR within 1% (ffprobe)", True)
    else:
        record("bit rate, VBR within 1% (ffprobe)", False,
               f"{name}: tonleim-tag {mpeg['bitrate']} bit/s, ffprobe {bitrate} bit/s")
    compare_value("VBR flag", name, mpeg["vbr"], audio.vbr)


# ------------------------------------------------------ writing, read back

def decodes_cleanly(path):
    # Only the audio: an attached picture shows up as a video stream.
    result = run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "null",
                  "-"])
    return result.returncode == 0 and not result.stderr.strip(), result.stderr.decode()


def mp3val(path):
    """mp3val's warnings (a file without tags is not a problem here) and its
    MPEG frame count."""
    result = run(["mp3val", path])
    lines = result.stdout.decode(errors="replace").splitlines()
    warnings = [line.split(": ", 2)[-1] for line in lines if line.startswith("WARNING")]
    warnings = [w for w in warnings if w != "No supported tags in the file"]
    frames = [line.split(": ", 2)[-1].split(" MPEG frames")[0] for line in lines
              if line.startswith("INFO") and "MPEG frames" in line]
    return warnings, frames


def audio_bytes(path):
    """The bytes between the ID3v2 tag and the ID3v1 tag."""
    with open(path, "rb") as f:
        return audio_bytes_of(f.read())


def audio_bytes_of(data):
    start = 0
    if data[:3] == b"ID3":
        size = 0
        for b in data[6:10]:
            size = size * 128 + b
        start = 10 + size + (10 if data[5] & 0x10 else 0)
    end = len(data) - 128 if data[-128:-125] == b"TAG" else len(data)
    return data[start:end]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# Values `set` writes; the title needs UTF-16 in ID3v2 and a substitute in ID3v1.
SET_VALUES = {
    "title": "Neuer Titel ☃ mit Umlauten äöü",
    "artist": "Neue Künstlerin",
    "album": "Ein Album mit einem recht langen Namen, länger als dreißig",
    "year": "2023",
    "track": "4",
    "genre": "Rock",
    "comment": "Neuer Kommentar",
}
CHANGED_BY_SET = {"TIT2", "TPE1", "TALB", "TRCK", "TCON", "TYER", "TDAT", "TIME", "TDRC", "COMM",
                  "APIC"}


def check_set_v2(name, tag, before):
    if tag is None:
        record("set: ID3v2 read back", False, f"{name}: mutagen finds no ID3v2 tag")
        return
    year_id = "TDRC" if tag.version[1] == 4 else "TYER"
    expect = {"TIT2": SET_VALUES["title"], "TPE1": SET_VALUES["artist"],
              "TALB": SET_VALUES["album"], "TRCK": SET_VALUES["track"], year_id: SET_VALUES["year"]}
    for fid, value in expect.items():
        frame = tag.get(fid)
        expect_value("set: ID3v2 read back", f"{name} {fid}",
                      str(frame.text[0]) if frame else None, value)
    genre = tag.get("TCON")
    expect_value("set: ID3v2 read back", f"{name} TCON genres",
                  genre.genres if genre else None, [SET_VALUES["genre"]])
    comments = [f for f in tag.getall("COMM") if f.desc == ""]
    expect_value("set: ID3v2 read back", f"{name} COMM",
                  [(c.lang, str(c.text[0])) for c in comments], [("eng", SET_VALUES["comment"])])
    after = mutagen_frames(tag)
    kept_before = {k: v for k, v in before.items() if k not in CHANGED_BY_SET}
    kept_after = {k: v for k, v in after.items() if k not in CHANGED_BY_SET}
    expect_value("set: other ID3v2 frames unchanged", name, kept_after, kept_before)
    other_comments = [mutagen_content(f) for f in tag.getall("COMM") if f.desc != ""]
    before_comments = [c for c in before.get("COMM", []) if c["description"] != ""]
    expect_value("set: other ID3v2 frames unchanged", f"{name} COMM", other_comments,
                  before_comments)


def check_set_v1(name, frames):
    if frames is None:
        record("set: ID3v1 read back", False, f"{name}: mutagen finds no ID3v1 tag")
        return
    title = v1_text(frames, "TIT2")
    want = SET_VALUES["title"].replace("☃", "?")
    if title == want:
        record("set: ID3v1 read back", True, rule="id3v1 substitute")
    else:
        record("set: ID3v1 read back", False, f"{name} title: {title!r}, wanted {want!r}")
    album = v1_text(frames, "TALB")
    cut = SET_VALUES["album"].encode("latin1")[:30].decode("latin1")
    if album == cut:
        record("set: ID3v1 read back", True, rule="id3v1 truncated")
    else:
        record("set: ID3v1 read back", False, f"{name} album: {album!r}, wanted {cut!r}")
    for key, fid in (("artist", "TPE1"), ("year", "TDRC"), ("comment", "COMM"), ("track", "TRCK")):
        expect_value("set: ID3v1 read back", f"{name} {key}", v1_text(frames, fid),
                      SET_VALUES[key])
    expect_value("set: ID3v1 read back", f"{name} genre", frames["TCON"].genres, ["Rock"])


def set_args(path, *extra):
    args = ["set", path]
    for key, value in SET_VALUES.items():
        args += ["--" + key, value]
    return args + list(extra)


def check_audio_and_decoding(check, name, path, original_audio, original_path):
    expect_value(check + ": audio bytes untouched", name, audio_bytes(path) == original_audio,
                  True)
    warnings, frames = mp3val(path)
    expect_value(check + ": mp3val: no warnings, same frame count", name, (warnings, frames),
                 ([], mp3val(original_path)[1]))
    clean, errors = decodes_cleanly(path)
    record(check + ": ffmpeg decodes without errors", clean, f"{name}: {errors}")


def check_set(workdir, files, plain):
    """Default mode: the tags the file has are written, both when it has none."""
    for name, (path, audio, _) in files.items():
        copy = os.path.join(workdir, "set-" + name + ".mp3")
        shutil.copyfile(path, copy)
        tag_before = mutagen_tag(path)
        had_v1 = mutagen_id3v1(path) is not None
        before = mutagen_frames(tag_before) if tag_before is not None else {}
        result = tool(*set_args(copy))
        record("set: exit status 0", result.returncode == 0,
               f"{name}: {result.stderr.decode(errors='replace')}")
        both_new = tag_before is None and not had_v1
        if tag_before is not None or both_new:
            check_set_v2(name, mutagen_tag(copy), before)
        else:
            record("set: tags not asked for stay absent", mutagen_tag(copy) is None, name)
        if had_v1 or both_new:
            check_set_v1(name, mutagen_id3v1(copy))
        else:
            record("set: tags not asked for stay absent", mutagen_id3v1(copy) is None, name)
        check_audio_and_decoding("set", name, copy, audio_bytes(plain[audio.name]), path)


def check_modes_and_pictures(workdir, files, plain):
    path, audio, _ = files["untagged"]
    image = os.path.join(workdir, "cover.png")
    with open(image, "wb") as f:
        f.write(corpus.png_image(48, 48, seed=9))

    v2 = os.path.join(workdir, "mode-v2.mp3")
    shutil.copyfile(path, v2)
    result = tool("set", v2, "--title", "Nur v2", "--picture", image, "--picture-type", "4",
                  "--v2")
    record("set --v2 --picture: exit status 0", result.returncode == 0, result.stderr.decode())
    tag = mutagen_tag(v2)
    pictures = tag.getall("APIC") if tag else []
    expect_value("set --v2 --picture: read back", "APIC",
                  [(p.mime, int(p.type), p.data == read_bytes(image)) for p in pictures],
                  [("image/png", 4, True)])
    record("set --v2 --picture: no ID3v1 written", mutagen_id3v1(v2) is None, "v2 only")
    out = os.path.join(workdir, "extracted.png")
    result = tool("extract-picture", v2, out)
    record("extract-picture: same bytes", result.returncode == 0 and
           os.path.exists(out) and read_bytes(out) == read_bytes(image), result.stderr.decode())
    check_audio_and_decoding("set --v2 --picture", "untagged", v2, audio_bytes(plain[audio.name]),
                             path)

    v1 = os.path.join(workdir, "mode-v1.mp3")
    shutil.copyfile(path, v1)
    result = tool(*set_args(v1, "--v1"))
    record("set --v1: exit status 0", result.returncode == 0, result.stderr.decode())
    record("set --v1: no ID3v2 written", mutagen_tag(v1) is None, "v1 only")
    check_set_v1("mode-v1", mutagen_id3v1(v1))

    rich, _, _ = files["v24-rich"]
    replaced = os.path.join(workdir, "picture-replaced.mp3")
    shutil.copyfile(rich, replaced)
    result = tool("set", replaced, "--picture", image, "--picture-description", "Cover")
    expect_value("set --picture on a tagged file: exit status 0", "v24-rich", result.returncode, 0)
    # The picture with the same description takes the new image; the others stay.
    shape = lambda p: (p.desc, p.mime, int(p.type), zlib.crc32(p.data))  # noqa: E731
    wanted = [("Cover", "image/png", 3, zlib.crc32(read_bytes(image))) if p.desc == "Cover" else shape(p)
              for p in mutagen_tag(rich).getall("APIC")]
    expect_value("set --picture replaces the picture of that description", "APIC",
                 sorted(shape(p) for p in mutagen_tag(replaced).getall("APIC")), sorted(wanted))


def ffprobe_tags(path):
    result = run(["ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "json", path],
                 check=True)
    return {k.lower(): v for k, v in json.loads(result.stdout)["format"].get("tags", {}).items()}


def frames_without(tag, ids):
    return {k: v for k, v in mutagen_frames(tag).items() if k not in ids}


def check_frame_edits(workdir, files, plain):
    """Each kind of frame edit, read back by mutagen and ffprobe; the frames
    not named stay as they were and the audio is untouched."""
    image = os.path.join(workdir, "icon.png")
    with open(image, "wb") as f:
        f.write(corpus.png_image(32, 32, seed=3))
    args = ["--frame", "TPE2=Bänd ☃", "--frame", "WOAF=https://file.example/",
            "--txxx", "MOOD=laut", "--txxx", "NEU=neu", "--wxxx", "Shop=https://s.example/",
            "--comment", "Kommentar", "--comment-lang", "deu", "--comment-description", "Notiz",
            "--lyrics", "Zeile eins\nZeile zwei", "--lyrics-lang", "eng",
            "--lyrics-description", "Verse", "--delete-frame", "PRIV", "--remove-picture", "4",
            "--picture", image, "--picture-type", "2", "--year", "2024-05-01",
            "--genre", "17", "--v2"]
    touched = {"TPE2", "WOAF", "TXXX", "WXXX", "COMM", "USLT", "PRIV", "APIC", "TDRC", "TYER",
               "TDAT", "TIME", "TCON"}
    for name in ("v24-rich", "v23-rich", "eyed3-v24", "id3v2-v23", "untagged"):
        path, audio, _ = files[name]
        copy = os.path.join(workdir, "edit-" + name + ".mp3")
        shutil.copyfile(path, copy)
        result = tool("set", copy, *args)
        record("edits: exit status 0", result.returncode == 0,
               f"{name}: {result.stderr.decode(errors='replace')}")
        tag = id3.ID3(copy)
        got = {
            "TPE2": tag["TPE2"].text if "TPE2" in tag else None,
            "WOAF": tag["WOAF"].url if "WOAF" in tag else None,
            "TXXX:MOOD": tag["TXXX:MOOD"].text if "TXXX:MOOD" in tag else None,
            "TXXX:NEU": tag["TXXX:NEU"].text if "TXXX:NEU" in tag else None,
            "WXXX:Shop": tag["WXXX:Shop"].url if "WXXX:Shop" in tag else None,
            "COMM:Notiz:deu": tag["COMM:Notiz:deu"].text if "COMM:Notiz:deu" in tag else None,
            "USLT:Verse:eng": tag["USLT:Verse:eng"].text if "USLT:Verse:eng" in tag else None,
            "PRIV": len(tag.getall("PRIV")),
            "pictures": sorted((int(p.type), p.desc) for p in tag.getall("APIC")),
            "TDRC": str(tag["TDRC"].text[0]) if "TDRC" in tag else None,
            "TCON": tag["TCON"].genres if "TCON" in tag else None,
        }
        before = mutagen_tag(path)
        pictures = sorted((int(p.type), p.desc) for p in (before.getall("APIC") if before else [])
                          if int(p.type) not in (2, 4) and p.desc != "")
        wanted = {
            "TPE2": ["Bänd ☃"], "WOAF": "https://file.example/", "TXXX:MOOD": ["laut"],
            "TXXX:NEU": ["neu"], "WXXX:Shop": "https://s.example/", "COMM:Notiz:deu": ["Kommentar"],
            "USLT:Verse:eng": "Zeile eins\nZeile zwei", "PRIV": 0,
            "pictures": sorted(pictures + [(2, "")]), "TDRC": "2024-05-01", "TCON": ["Rock"],
        }
        for key in wanted:
            expect_value("edits: mutagen reads the intended values", f"{name} {key}", got[key],
                         wanted[key])
        if before is not None:
            expect_value("edits: frames not named stay", name,
                         frames_without(mutagen_tag(copy), touched),
                         frames_without(before, touched))
        probe = ffprobe_tags(copy)
        expect_value("edits: ffprobe reads the intended values", name,
                     (probe.get("album_artist"), probe.get("genre")), ("Bänd ☃", "Rock"))
        check_audio_and_decoding("edits", name, copy, audio_bytes(plain[audio.name]), path)


def check_conversions(workdir, files, plain):
    """--to-v2.4 and --to-v2.3: every frame reads the same in mutagen (which
    brings both versions to one form), the date moves between the frames."""
    for name, target in (("v23-rich", "2.4"), ("v24-rich", "2.3"), ("id3v2-v23", "2.4"),
                         ("eyed3-v24", "2.3")):
        path, audio, _ = files[name]
        copy = os.path.join(workdir, f"convert-{name}.mp3")
        shutil.copyfile(path, copy)
        result = tool("set", copy, "--to-v" + target)
        record("convert: exit status 0", result.returncode == 0,
               f"{name}: {result.stderr.decode(errors='replace')}")
        converted = id3.ID3(copy)
        expect_value("convert: the version asked for", name, "%d.%d" % converted.version[:2],
                     target)
        original = id3.ID3(path)
        theirs, mine = mutagen_frames(original), mutagen_frames(converted)
        if target == "2.3":
            # ID3v2.3 keeps several values of a text frame apart by "/".
            for frames in (theirs, mine):
                for key, contents in frames.items():
                    for content in contents:
                        if content and key.startswith("T") and "text" in content:
                            content["text"] = ["/".join(content["text"])]
        expect_value("convert: mutagen reads every frame the same", name, mine, theirs)
        check_audio_and_decoding("convert", name, copy, audio_bytes(plain[audio.name]), path)


def check_round_trips(workdir, files, plain):
    """show --json | set --from-json - gives another file the same frames,
    and copy does the same directly."""
    for name, (path, audio, _) in files.items():
        document = tool("show", "--json", path).stdout
        target = os.path.join(workdir, f"roundtrip-{name}.mp3")
        shutil.copyfile(files["v24-rich"][0], target)  # tags that must all go
        result = run([TOOL, "set", "--from-json", "-", target], input=document)
        record("round trip: exit status 0", result.returncode == 0,
               f"{name}: {result.stderr.decode(errors='replace')}")
        source = json.loads(document)["files"][0]
        copied = show_json([target])[target]
        frames = lambda report: [(f["id"], f["content"])  # noqa: E731
                                 for f in report["id3v2"].get("frames", [])]
        expect_value("round trip: every frame reproduced", name, frames(copied), frames(source))
        v1 = lambda report: {k: v for k, v in report["id3v1"].items()}  # noqa: E731
        expect_value("round trip: the ID3v1 tag reproduced", name, v1(copied), v1(source))
        expect_value("round trip: the ID3v2 version reproduced", name,
                     copied["id3v2"].get("version"), source["id3v2"].get("version"))
        before, after = mutagen_tag(path), mutagen_tag(target)
        expect_value("round trip: mutagen reads the same frames", name,
                     mutagen_frames(after) if after else None,
                     mutagen_frames(before) if before else None)
        check_audio_and_decoding("round trip", name, target,
                                 audio_bytes(plain[files["v24-rich"][1].name]),
                                 files["v24-rich"][0])
        direct = os.path.join(workdir, f"copy-{name}.mp3")
        shutil.copyfile(files["untagged"][0], direct)
        result = tool("copy", path, direct)
        record("copy: exit status 0", result.returncode == 0,
               f"{name}: {result.stderr.decode(errors='replace')}")
        expect_value("copy: every frame reproduced", name, frames(show_json([direct])[direct]),
                     frames(source))


def check_many_files(workdir, files):
    """One failing file does not stop the others; the status tells."""
    folder = os.path.join(workdir, "many", "inner")
    os.makedirs(folder)
    names = []
    for name in ("v24-rich", "untagged", "v11-only"):
        target = os.path.join(folder, name + ".mp3")
        shutil.copyfile(files[name][0], target)
        names.append(target)
    missing = os.path.join(workdir, "many", "missing.mp3")
    result = tool("set", "-r", os.path.join(workdir, "many"), missing, "--album", "Viele")
    expect_value("many files: status 1 and one error line", "set -r",
                 (result.returncode, len(result.stderr.splitlines())), (1, 1))
    for target in names:
        expect_value("many files: every other file changed", os.path.basename(target),
                     show_json([target])[target]["fields"]["album"], "Viele")


def check_remove(workdir, files, plain):
    for name in ("v23-v11", "v24-rich", "v11-only", "untagged"):
        path, audio, _ = files[name]
        for mode in ("--v2", "--v1", "--both"):
            copy = os.path.join(workdir, f"remove{mode}-{name}.mp3")
            shutil.copyfile(path, copy)
            result = tool("remove", copy, mode)
            record("remove: exit status 0", result.returncode == 0,
                   f"{name} {mode}: {result.stderr.decode()}")
            v2_before = mutagen_tag(path) is not None
            v1_before = mutagen_id3v1(path)
            v2_left = mutagen_tag(copy) is not None
            v1_left = mutagen_id3v1(copy)
            want_v2 = v2_before and mode == "--v1"
            want_v1 = v1_before if mode == "--v2" else None
            expect_value("remove: mutagen sees the intended tags", f"{name} {mode}",
                          (v2_left, v1_left is not None), (want_v2, want_v1 is not None))
            if want_v1 is not None and v1_left is not None:
                expect_value("remove: the other tag unchanged", f"{name} {mode}",
                              {k: str(v) for k, v in v1_left.items()},
                              {k: str(v) for k, v in want_v1.items()})
            if mode == "--both":
                expect_value("remove --both: the file is the encoder's audio", name,
                              read_bytes(copy) == read_bytes(plain[audio.name]), True)
            check_audio_and_decoding("remove", f"{name} {mode}", copy,
                                     audio_bytes(plain[audio.name]), path)


FALLOC_FL_COLLAPSE_RANGE = 0x08
FALLOC_FL_INSERT_RANGE = 0x20


def shifts_ranges(directory):
    """True when the directory's file system inserts and collapses blocks."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        with tempfile.TemporaryFile(dir=directory) as probe:
            block = os.fstat(probe.fileno()).st_blksize
            probe.write(b"x" * 2 * block)
            probe.flush()
            fd = probe.fileno()
            return (libc.fallocate(fd, FALLOC_FL_INSERT_RANGE, ctypes.c_int64(0),
                                   ctypes.c_int64(block)) == 0 and
                    libc.fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, ctypes.c_int64(0),
                                   ctypes.c_int64(block)) == 0)
    except OSError:
        return False


def shifting_directory(workdir):
    candidates = [os.environ.get("TONLEIM_SHIFT_DIR"), workdir, "/var/tmp", os.getcwd()]
    for candidate in candidates:
        if candidate and os.path.isdir(candidate) and shifts_ranges(candidate):
            return candidate
    return None


def check_grown_without_moving(workdir):
    """A 30 KB picture added to a 2.5 MB lame file: blocks go in at the start,
    the audio stays byte for byte, the other programs read the result."""
    base = shifting_directory(workdir)
    if base is None:
        print("interop: no file system here inserts blocks; the grown-tag check is skipped")
        return
    with tempfile.TemporaryDirectory(prefix="tonleim-interop-shift-", dir=base) as scratch:
        raw = os.path.join(scratch, "noise.raw")
        with open(raw, "wb") as f:
            f.write(bytes(corpus.random.Random(5).randrange(256) for _ in range(4 * 44100)))
        encoded = os.path.join(scratch, "second.mp3")
        # No summary frame and no bit reservoir: every frame stands alone, so
        # the frames can be repeated into a large file.
        run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-m", "s", "-t",
             "--nores", "-b", "128", raw, encoded], check=True)
        frames = read_bytes(encoded)
        path = os.path.join(scratch, "large.mp3")
        with open(path, "wb") as f:
            # A tag read without padding is written without it: a little.
            f.write(b"ID3\x03\x00\x00\x00\x00\x00\x3eTIT2\x00\x00\x00\x0c\x00\x00\x00Alter Titel")
            f.write(bytes(40))
            for _ in range(2600000 // len(frames) + 1):
                f.write(frames)
        image = os.path.join(scratch, "cover.png")
        with open(image, "wb") as f:
            f.write(corpus.png_image(100, 100, seed=11))
        before = read_bytes(path)
        probe_before = ffprobe(path)
        result = tool("set", path, "--v2", "--picture", image)
        record("grown by blocks: exit status 0", result.returncode == 0, result.stderr.decode())
        after = read_bytes(path)
        block = os.stat(path).st_blksize
        record("grown by blocks: the file grew by whole blocks",
               (len(after) - len(before)) % block == 0 and len(after) > len(before),
               f"{len(before)} -> {len(after)} bytes")
        record("grown by blocks: audio untouched", audio_bytes(path) == audio_bytes_of(before),
               "large.mp3")
        tag = mutagen_tag(path)
        pictures = tag.getall("APIC") if tag else []
        expect_value("grown by blocks: picture read back (mutagen)", "APIC",
                     [p.data == read_bytes(image) for p in pictures], [True])
        expect_value("grown by blocks: title kept (mutagen)", "TIT2",
                     [str(t) for t in tag.getall("TIT2")] if tag else [], ["Alter Titel"])
        probe_after = ffprobe(path)
        expect_value("grown by blocks: ffprobe reads the same audio", "large.mp3",
                     (probe_after["duration"], probe_after["sample_rate"]),
                     (probe_before["duration"], probe_before["sample_rate"]))
        clean, errors = decodes_cleanly(path)
        record("grown by blocks: ffmpeg decodes without errors", clean, errors)
        leftovers = [n for n in os.listdir(scratch) if n.startswith(".")]
        record("grown by blocks: no record or copy left", not leftovers, repr(leftovers))


def check_errors(workdir, files):
    path, _, _ = files["v24-rich"]
    text_file = os.path.join(workdir, "not-an-image.txt")
    with open(text_file, "w") as f:
        f.write("hello\n")
    cases = [
        ("missing file", ["set", os.path.join(workdir, "missing.mp3"), "--title", "x"], 1,
         "missing.mp3"),
        ("picture is no image", ["set", "FILE", "--picture", text_file], 1, "not-an-image.txt"),
        ("year out of range", ["set", "FILE", "--year", "12345"], 2, "12345"),
        ("unknown option", ["set", "FILE", "--colour", "red"], 2, "--colour"),
        ("no MPEG audio", ["set", text_file, "--title", "x"], 1, "not-an-image.txt"),
        ("remove, missing file", ["remove", os.path.join(workdir, "missing.mp3")], 1,
         "missing.mp3"),
        ("extract, no picture", ["extract-picture", files["v23-v11"][0],
                                 os.path.join(workdir, "none.png")], 1, "v23-v11"),
    ]
    for label, args, status, named in cases:
        copy = os.path.join(workdir, "error-case.mp3")
        shutil.copyfile(path, copy)
        args = [copy if a == "FILE" else a for a in args]
        result = tool(*args)
        lines = result.stderr.decode(errors="replace").splitlines()
        ok = (result.returncode == status and len(lines) == 1 and named in lines[0] and
              read_bytes(copy) == read_bytes(path))
        record("errors: one line, status, file untouched", ok,
               f"{label}: status {result.returncode}, stderr {lines!r}")


def print_table():
    print(f"{'check':58} {'match':>6} {'explained':>9} {'failed':>6}")
    for check, row in table.items():
        explained = sum(len(details) for details in row["explained"].values())
        print(f"{check:58} {row['match']:6} {explained:9} {row['failed']:6}")
        for rule, details in row["explained"].items():
            print(f"    {len(details)} x {rule}: {KNOWN_DIFFERENCES[rule]}")
            for detail in details:
                if detail:
                    print(f"        {detail}")


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--keep", help="build the corpus here and keep it")
    options = parser.parse_args()
    TOOL = os.path.abspath(options.tool)
    for program in ("lame", "ffprobe", "ffmpeg"):
        if shutil.which(program) is None:
            sys.exit(f"interop: {program} is missing (bash scripts/setup.sh installs it)")

    with tempfile.TemporaryDirectory(prefix="tonleim-interop-") as scratch:
        workdir = options.keep or scratch
        files, plain = corpus.build(os.path.join(workdir, "corpus"))
        reports = show_json([path for path, _, _ in files.values()])
        for name, (path, audio, _) in files.items():
            report = reports[path]
            compare_id3v2(name, report, path)
            compare_id3v1(name, report, path)
            compare_fields(name, report, path)
            compare_audio(name, report, path, audio)
        check_set(workdir, files, plain)
        check_modes_and_pictures(workdir, files, plain)
        check_remove(workdir, files, plain)
        check_errors(workdir, files)
        check_frame_edits(workdir, files, plain)
        check_conversions(workdir, files, plain)
        check_round_trips(workdir, files, plain)
        check_many_files(workdir, files)
        check_grown_without_moving(workdir)

    print_table()
    if failures:
        print("\nDifferences no rule explains:")
        for failure in failures:
            print("  " + failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
