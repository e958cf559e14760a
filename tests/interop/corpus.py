"""Builds the interop corpus: real MP3 files encoded by lame, tagged by
mutagen (ID3v2.3, ID3v2.4, ID3v1, ID3v1.1), by lame itself, ffmpeg, eyeD3
and id3v2, and by hand where no tagger writes a layout (an ID3v1.0 record
with a 30-byte comment).

Everything is generated into a directory given by the caller; nothing is
kept in the repository. Each file is 2 to 5 seconds long so the whole corpus
is built in a few seconds.
"""

import math
import os
import random
import struct
import subprocess
import wave
import zlib

from mutagen.id3 import (APIC, COMM, ID3, PRIV, POPM, TALB, TCON, TDRC, TIT2,
                         TIT3, TPE1, TRCK, TXXX, USLT, WCOM, WOAR, WXXX)



class Audio:
    """One lame encoding: how it is made and what it should read as."""

    def __init__(self, name, rate, channels, lame_args, vbr, seconds):
        self.name = name
        self.seconds = seconds
        self.rate = rate
        self.channels = channels
        self.lame_args = lame_args
        self.vbr = vbr


AUDIO = [
    Audio("mpeg1-cbr-stereo", 44100, 2, ["-b", "128", "-m", "s"], False, 2.7),
    Audio("mpeg1-vbr-joint", 44100, 2, ["-V", "4", "-m", "j"], True, 3.4),
    Audio("mpeg2-cbr-mono", 22050, 1, ["-b", "32", "-m", "m"], False, 4.5),
    Audio("mpeg2-vbr-stereo", 24000, 2, ["-V", "5", "-m", "j"], True, 2.2),
    Audio("mpeg25-cbr-mono", 11025, 1, ["-b", "16", "-m", "m"], False, 3.9),
    Audio("mpeg25-vbr-stereo", 8000, 2, ["-V", "6", "-m", "j"], True, 2.6),
]


def write_wave(path, rate, channels, seconds, seed):
    """A few tones with noise bursts, so VBR frames really vary in size."""
    rnd = random.Random(seed)
    frames = bytearray()
    for i in range(int(rate * seconds)):
        t = i / rate
        loud = 0.3 + 0.3 * math.sin(2 * math.pi * 0.5 * t)
        noisy = (int(t * 4) % 3) == 0
        for c in range(channels):
            v = loud * math.sin(2 * math.pi * (220 * (c + 1) + 40 * t) * t)
            if noisy:
                v += rnd.uniform(-0.4, 0.4)
            frames += struct.pack("<h", max(-32767, min(32767, int(v * 20000))))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def encode(audio, directory, tag_args=()):
    wav = os.path.join(directory, audio.name + ".wav")
    mp3 = os.path.join(directory, audio.name + ".mp3")
    write_wave(wav, audio.rate, audio.channels, audio.seconds, zlib.crc32(audio.name.encode()))
    subprocess.run(["lame", "--silent", "--noreplaygain"] + audio.lame_args + list(tag_args) +
                   [wav, mp3], check=True)
    os.remove(wav)
    return mp3


# lame's own tags: it writes ID3v2.3 and ID3v1.1 itself.
LAME_TAGGED = Audio("lame-tagged", 44100, 2, ["-b", "96"], False, 2.0)
LAME_TAGS = ["--add-id3v2", "--tt", "Von lame", "--ta", "Encoder", "--tl", "Werkzeuge",
             "--ty", "2021", "--tc", "lame comment", "--tn", "4/10", "--tg", "Ambient"]


def untagged_copy(path, target):
    """The file without its ID3v2 tag and ID3v1 record."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:3] == b"ID3":
        size = 0
        for b in data[6:10]:
            size = size * 128 + b
        data = data[10 + size:]
    if data[-128:-125] == b"TAG":
        data = data[:-128]
    with open(target, "wb") as f:
        f.write(data)
    return target


def png_image(width=32, height=32, seed=1):
    """A real PNG of random pixels (a few KB)."""
    rnd = random.Random(seed)
    raw = b"".join(b"\x00" + bytes(rnd.randrange(256) for _ in range(width * 3))
                   for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


_jpeg = None


def jpeg_image():
    """A real JPEG made by ffmpeg (a test pattern, about 2 KB), made once."""
    global _jpeg
    if _jpeg is None:
        _jpeg = subprocess.run(
            ["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=48x48",
             "-frames:v", "1", "-f", "mjpeg", "-"], check=True, capture_output=True).stdout
    return _jpeg


def rich_frames(version):
    """Every frame kind the library decodes; text in each encoding the version
    allows (mutagen turns encodings 2 and 3 into 1 when it writes v2.3)."""
    frames = [
        TIT2(encoding=3, text=["Grüße aus Köln ☃"]),
        TPE1(encoding=1, text=["Die Ärzte", "Band B"] if version == 4 else ["Die Ärzte"]),
        TALB(encoding=2, text=["Album ∑ Nummer 1"]),
        TCON(encoding=0, text=["Café Jazz"]),
        TRCK(encoding=0, text=["3/12"]),
        TDRC(encoding=0, text=["2024"]),
        TIT3(encoding=0, text=["  padded subtitle  "]),
        TXXX(encoding=1, desc="MOOD", text=["ruhig"]),
        TXXX(encoding=0, desc="Catalog", text=["CAT-0042"]),
        COMM(encoding=0, lang="eng", desc="", text=["An English comment"]),
        COMM(encoding=1, lang="deu", desc="Notiz", text=["Ein deutscher Kommentar äöü"]),
        COMM(encoding=3, lang="fra", desc="remarque", text=["Un commentaire français"]),
        USLT(encoding=1, lang="eng", desc="Verse", text="First line\nSecond line"),
        APIC(encoding=0, mime="image/png", type=3, desc="Cover", data=png_image()),
        APIC(encoding=1, mime="image/jpeg", type=4, desc="Rückseite", data=jpeg_image()),
        POPM(email="rater@example.org", rating=196, count=42),
        PRIV(owner="com.example.owner", data=b"\x00\x01\x02\xff"),
        WXXX(encoding=0, desc="Homepage", url="https://example.org/band"),
        WOAR(url="https://artist.example/"),
        WCOM(url="https://shop.example/buy?id=7"),
    ]
    return frames


def tag_v2(path, version, frames, v1):
    tags = ID3()
    for frame in frames:
        tags.add(frame)
    if version == 3:
        tags.update_to_v23()  # TDRC becomes TYER, as a v2.3 writer stores it
    tags.save(path, v2_version=version, v1=2 if v1 else 0)


def id3v1_record(title, artist, album, year, comment, track, genre):
    """An ID3v1 record by hand: v1.0 when track is None (30-byte comment)."""
    def field(text, size):
        data = text.encode("latin1")[:size]
        return data + b"\x00" * (size - len(data))
    if track is None:
        tail = field(comment, 30)
    else:
        tail = field(comment, 28) + b"\x00" + bytes([track])
    return (b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
            tail + bytes([genre]))


def append(path, data):
    with open(path, "ab") as f:
        f.write(data)


def build(directory):
    """Builds the corpus; returns {name: (path, Audio, description)} and the
    untagged audio of each encoding by name."""
    os.makedirs(directory, exist_ok=True)
    plain = {}
    for audio in AUDIO:
        plain[audio.name] = encode(audio, directory)

    def copy(audio_name, name):
        path = os.path.join(directory, name + ".mp3")
        with open(plain[audio_name], "rb") as src, open(path, "wb") as dst:
            dst.write(src.read())
        return path

    audio_by_name = {a.name: a for a in AUDIO}
    corpus = {}

    def add(name, audio_name, what, tagger):
        path = copy(audio_name, name)
        tagger(path)
        corpus[name] = (path, audio_by_name[audio_name], what)

    add("v24-rich", "mpeg1-cbr-stereo", "ID3v2.4, every frame kind, encodings 0-3",
        lambda p: tag_v2(p, 4, rich_frames(4), v1=False))
    add("v23-rich", "mpeg1-vbr-joint", "ID3v2.3, every frame kind, encodings 0 and 1",
        lambda p: tag_v2(p, 3, rich_frames(3), v1=False))
    add("v23-v11", "mpeg2-cbr-mono", "ID3v2.3 and ID3v1.1 written by mutagen",
        lambda p: tag_v2(p, 3, [TIT2(encoding=0, text=["Kurzer Titel"]),
                                TPE1(encoding=0, text=["Künstler"]),
                                TALB(encoding=0, text=["Das Album"]),
                                TDRC(encoding=0, text=["1999"]),
                                TRCK(encoding=0, text=["7"]),
                                TCON(encoding=0, text=["(17)Rock"]),
                                COMM(encoding=0, lang="eng", desc="", text=["kommentiert"])],
                         v1=True))
    add("v24-vbr-mpeg2", "mpeg2-vbr-stereo", "ID3v2.4, every frame kind",
        lambda p: tag_v2(p, 4, rich_frames(4), v1=False))
    add("v10-only", "mpeg25-cbr-mono", "ID3v1.0 only, 30-byte comment, genre beyond 125",
        lambda p: append(p, id3v1_record("Nur ID3v1", "Alte Schule", "Album", "1987",
                                         "Ein Kommentar von 30 Zeichen!!", None, 140)))
    add("v11-only", "mpeg25-vbr-stereo", "ID3v1.1 only, track 5, genre 17",
        lambda p: append(p, id3v1_record("Spur fünf", "Interpret", "Platte", "2001",
                                         "v1.1", 5, 17)))
    add("untagged", "mpeg1-cbr-stereo", "no tags", lambda p: None)

    lame_path = encode(LAME_TAGGED, directory, LAME_TAGS)
    plain[LAME_TAGGED.name] = untagged_copy(lame_path, os.path.join(directory, "lame-plain.mp3"))
    corpus["lame-tags"] = (lame_path, LAME_TAGGED, "ID3v2.3 and ID3v1.1 written by lame")

    def ffmpeg_tags(path):
        tagged = path + ".ffmpeg.mp3"
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-c", "copy",
                        "-map_metadata", "-1", "-id3v2_version", "4", "-write_id3v1", "1",
                        "-metadata", "title=Über ffmpeg", "-metadata", "artist=Ton & Leim",
                        "-metadata", "album=Δ Album", "-metadata", "date=2019",
                        "-metadata", "genre=Jazz", "-metadata", "track=2/5", tagged],
                       check=True)
        os.replace(tagged, path)
    add("ffmpeg-v24", "mpeg2-cbr-mono", "ID3v2.4 and ID3v1 written by ffmpeg", ffmpeg_tags)
    # ffmpeg writes the audio anew (its own summary frame): its plain audio is its own.
    path, audio, what = corpus["ffmpeg-v24"]
    remuxed = Audio("ffmpeg-remuxed", audio.rate, audio.channels, audio.lame_args, audio.vbr,
                    audio.seconds)
    plain[remuxed.name] = untagged_copy(path, os.path.join(directory, "ffmpeg-plain.mp3"))
    corpus["ffmpeg-v24"] = (path, remuxed, what)
    add("eyed3-v24", "mpeg1-vbr-joint", "ID3v2.4 written by eyeD3",
        lambda p: subprocess.run(["eyeD3", "--quiet", "--no-color", "--to-v2.4", "-t", "Augen ☃",
                                  "-a", "Drei", "-A", "Album", "-n", "6", "-N", "9", "-G", "Blues",
                                  "-Y", "2018", "-c", "eyeD3 comment",
                                  "--user-text-frame", "KEY:wert", p],
                                 check=True, capture_output=True))
    add("id3v2-v23", "mpeg25-cbr-mono", "ID3v2.3 and ID3v1.1 written by id3v2",
        lambda p: subprocess.run(["id3v2", "-t", "Titel von id3v2", "-a", "Kuenstler",
                                  "-A", "Sammlung", "-y", "1995", "-T", "3/7", "-g", "17",
                                  "-c", "id3v2 comment", p], check=True, capture_output=True))
    return corpus, plain
