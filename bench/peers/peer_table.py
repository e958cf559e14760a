"""Measured peer table: what tonleim-tag, mid3v2, eyeD3, id3v2 and kid3-cli
each do with the everyday tag tasks, checked with mutagen, and how fast they
set and read the title of 200 files.

Usage: /usr/bin/python3 bench/peers/peer_table.py TONLEIM_TAG_BINARY

Every task runs on a fresh copy of a small MP3 made by lame and tagged by
mutagen, with the command line the tool documents for it (its --help or
manual page). A tool without a documented way gets "no" without a try.
After the run mutagen reads the file: "yes" when it sees what was asked
(and the frames the task did not touch are still there), else
"wrong: <reason>". Every write is also checked to keep the MPEG audio between
the tags byte for byte. The table goes to standard output as Markdown, then
the speed lines. Nothing here is part of the test command.
"""

import hashlib
import json
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

from mutagen.id3 import (APIC, COMM, ID3, TALB, TCON, TDAT, TDRC, TIT2, TPE1,
                         TRCK, TXXX, TYER)

TOOLS = ["tonleim-tag", "mid3v2", "eyeD3", "id3v2", "kid3-cli"]
EYED3 = ["eyeD3", "--no-config", "--no-color", "-Q"]
SPEED_FILES = 200
SPEED_ROUNDS = 5
COMMAND_TIMEOUT = 120

START_TITLE = "Start Title"


# --- fixtures ---------------------------------------------------------------

def write_wave(path, seconds=2.0, rate=44100):
    """A plain 440 Hz sine, mono, 16 bit."""
    samples = bytearray()
    for i in range(int(rate * seconds)):
        samples += struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / rate)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(samples))


def png(rgb):
    """A whole 4x4 PNG of one colour: enough for every tool's image check."""
    raw = b"".join(b"\x00" + bytes(rgb) * 4 for _ in range(4))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def start_tags(version, pictures):
    """The starting state: the frames an everyday file carries."""
    tags = ID3()
    tags.add(TIT2(encoding=1, text=[START_TITLE]))
    tags.add(TPE1(encoding=1, text=["Start Artist"]))
    tags.add(TALB(encoding=1, text=["Start Album"]))
    tags.add(TRCK(encoding=1, text=["3/12"]))
    tags.add(TCON(encoding=1, text=["Jazz"]))
    tags.add(TXXX(encoding=1, desc="SOURCE", text=["vinyl"]))
    tags.add(COMM(encoding=1, lang="eng", desc="", text=["start comment"]))
    if version == 3:
        tags.add(TYER(encoding=1, text=["2023"]))
        tags.add(TDAT(encoding=1, text=["1704"]))
    else:
        tags.add(TDRC(encoding=1, text=["2023-04-17"]))
    for kind, desc, data in pictures:
        tags.add(APIC(encoding=1, mime="image/png", type=kind, desc=desc, data=data))
    return tags


class Fixtures:
    def __init__(self, root):
        self.root = root
        wav = os.path.join(root, "sine.wav")
        write_wave(wav)
        self.bare = os.path.join(root, "bare.mp3")
        subprocess.run(["lame", "--silent", "-b", "64", wav, self.bare], check=True)
        os.remove(wav)
        self.front_png = os.path.join(root, "front.png")
        self.back_png = os.path.join(root, "back.png")
        with open(self.front_png, "wb") as f:
            f.write(png((200, 30, 30)))
        with open(self.back_png, "wb") as f:
            f.write(png((30, 30, 200)))
        front = (3, "Front", png((200, 30, 30)))
        back = (4, "Back", png((30, 30, 200)))
        self.base = {
            "v23": self.tagged("v23.mp3", 3, [front]),
            "v24": self.tagged("v24.mp3", 4, [front]),
            "v24-two-pictures": self.tagged("v24pics.mp3", 4, [front, back]),
        }
        other = os.path.join(root, "other.mp3")
        shutil.copy(self.bare, other)
        tags = ID3()
        tags.add(TIT2(encoding=1, text=["Other Title"]))
        tags.add(TPE1(encoding=1, text=["Other Artist"]))
        tags.save(other, v2_version=3)
        self.base["other"] = other

    def tagged(self, name, version, pictures):
        path = os.path.join(self.root, name)
        shutil.copy(self.bare, path)
        start_tags(version, pictures).save(path, v2_version=version)
        return path


# --- reading results --------------------------------------------------------

def audio_digest(path):
    """SHA-256 of the bytes between the ID3v2 tag and the ID3v1 tag."""
    with open(path, "rb") as f:
        data = f.read()
    start = 0
    while data[start:start + 3] == b"ID3" and len(data) >= start + 10:
        size = 0
        for b in data[start + 6:start + 10]:
            size = (size << 7) | (b & 0x7F)
        footer = 10 if data[start + 5] & 0x10 else 0
        start += 10 + size + footer
    end = len(data)
    if end - start >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    return hashlib.sha256(data[start:end]).hexdigest()


def norm(frame):
    """A frame's content without its encoding, comparable across tools."""
    parts = []
    for key in ("desc", "lang", "type", "mime", "url", "text", "data"):
        if hasattr(frame, key):
            value = getattr(frame, key)
            if isinstance(value, list):
                value = [str(v) for v in value]
            elif key == "type":
                value = int(value)
            parts.append((key, value if isinstance(value, (bytes, list, int)) else str(value)))
    return tuple(parts)


def frames(path, translate=True):
    """{hashkey: normalised content}; {} for a file without an ID3v2 tag."""
    try:
        tags = ID3(path, translate=translate)
    except Exception:  # mutagen's "no ID3 header" and friends
        return {}
    return {key: norm(frame) for key, frame in tags.items()}


def id3_version(path):
    try:
        return ID3(path).version[:2]
    except Exception:
        return None


def text(path, key):
    frame = frames(path).get(key)
    if frame is None:
        return None
    return dict(frame).get("text")


def lost_frames(path, base, touched):
    """Frames of the starting file that a task should not have touched but
    that are gone or changed."""
    before = frames(base)
    after = frames(path)
    lost = []
    for key, value in before.items():
        if any(key.startswith(t) for t in touched):
            continue
        if after.get(key) != value:
            lost.append(key)
    return lost


# --- running tools ----------------------------------------------------------

class Runner:
    def __init__(self, tonleim_tag, fixtures, work):
        self.tonleim_tag = tonleim_tag
        self.fx = fixtures
        self.work = work
        self.counter = 0
        self.audio = {tool: [0, []] for tool in TOOLS}  # writes, bad tasks

    def fresh(self, base_name, name="file.mp3"):
        self.counter += 1
        folder = os.path.join(self.work, "case%04d" % self.counter)
        os.makedirs(folder)
        path = os.path.join(folder, name)
        shutil.copy(self.fx.base[base_name], path)
        return path

    def run(self, argv, cwd=None):
        if argv[0] == "tonleim-tag":
            argv = [self.tonleim_tag] + argv[1:]
        try:
            return subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=COMMAND_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None

    def note_write(self, tool, task, path, base_name):
        """Counts one write and whether it kept the audio."""
        entry = self.audio[tool]
        entry[0] += 1
        if audio_digest(path) != audio_digest(self.fx.base[base_name]):
            entry[1].append(task)


def failed(result):
    if result is None:
        return "wrong: timed out"
    if result.returncode != 0:
        message = (result.stderr or result.stdout).decode("utf-8", "replace").strip()
        first = message.splitlines()[0] if message else ""
        return "wrong: exit %d%s" % (result.returncode, (" (" + first[:60] + ")") if first else "")
    return None


# --- the tasks --------------------------------------------------------------
# Each task: a row name, the starting file, each tool's command (a function
# of the file, or None for "no" with an optional note), the frame keys it
# may touch, and a check that returns None or the reason it is wrong.

class Task:
    def __init__(self, row, base, commands, touched, check, notes=None):
        self.row = row
        self.base = base
        self.commands = commands
        self.touched = touched
        self.check = check
        self.notes = notes or {}


def expect_text(key, value):
    def check(path, fx):
        got = text(path, key)
        if got != [value]:
            return "%s is %r" % (key, got)
        return None
    return check


def check_comment(path, fx):
    got = frames(path).get("COMM:Notiz:deu")
    if got is None or dict(got).get("text") != ["Peer note"]:
        comments = [k for k in frames(path) if k.startswith("COMM")]
        return "no COMM Notiz/deu (has %s)" % ", ".join(comments)
    return None


def check_lyrics(path, fx):
    lyrics = [dict(v) for k, v in frames(path).items() if k.startswith("USLT")]
    if not any(l.get("text") == "La la la" and l.get("lang") == "eng" for l in lyrics):
        return "USLT is %r" % lyrics
    return None


def pictures(path):
    return sorted((dict(v)["type"], dict(v)["desc"], dict(v)["data"])
                  for k, v in frames(path).items() if k.startswith("APIC"))


def check_two_pictures(path, fx):
    got = pictures(path)
    want = [(3, "Front", png((200, 30, 30))), (4, "Back", png((30, 30, 200)))]
    if got != want:
        return "pictures %s" % [(t, d, len(b)) for t, d, b in got]
    return None


def check_front_only(path, fx):
    got = pictures(path)
    if got != [(3, "Front", png((200, 30, 30)))]:
        return "pictures %s" % [(t, d, len(b)) for t, d, b in got]
    return None


def check_deleted_album(path, fx):
    if "TALB" in frames(path):
        return "TALB still there"
    return None


def check_version(version, keys, absent):
    def check(path, fx):
        got = id3_version(path)
        if got != (2, version):
            return "version %s" % (".".join(map(str, got)) if got else "none")
        raw = frames(path, translate=False)
        for key, value in keys.items():
            if dict(raw.get(key, ())).get("text") != [value]:
                return "%s is %r" % (key, dict(raw.get(key, ())).get("text"))
        for key in absent:
            if key in raw:
                return "%s left" % key
        return None
    return check


DATE_KEYS = ["TDRC", "TYER", "TDAT", "TIME", "TRDA"]

TASKS = [
    Task("set the title (TIT2)", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--title", "New Title", f],
        "mid3v2": lambda f: ["mid3v2", "-t", "New Title", f],
        "eyeD3": lambda f: EYED3 + ["-t", "New Title", f],
        "id3v2": lambda f: ["id3v2", "-t", "New Title", f],
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set title 'New Title'", f],
    }, ["TIT2"], expect_text("TIT2", "New Title")),
    Task("set any text frame by ID (TPE2)", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--frame", "TPE2=Band Name", f],
        "mid3v2": lambda f: ["mid3v2", "--TPE2", "Band Name", f],
        "eyeD3": lambda f: EYED3 + ["--text-frame", "TPE2:Band Name", f],
        "id3v2": lambda f: ["id3v2", "--TPE2", "Band Name", f],
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set TPE2 'Band Name'", f],
    }, ["TPE2"], expect_text("TPE2", "Band Name")),
    Task("set a TXXX by description", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--txxx", "PEERDESC=Calm", f],
        "mid3v2": lambda f: ["mid3v2", "--TXXX", "PEERDESC:Calm", f],
        "eyeD3": lambda f: EYED3 + ["--user-text-frame", "PEERDESC:Calm", f],
        "id3v2": lambda f: ["id3v2", "--TXXX", "PEERDESC:Calm", f],
        # kid3 makes a TXXX of a name it does not know as a frame.
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set PEERDESC Calm", f],
    }, ["TXXX:PEERDESC"], expect_text("TXXX:PEERDESC", "Calm")),
    Task("set a COMM with language and description", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--comment", "Peer note",
                                  "--comment-lang", "deu", "--comment-description", "Notiz", f],
        "mid3v2": lambda f: ["mid3v2", "-c", "Notiz:Peer note:deu", f],
        "eyeD3": lambda f: EYED3 + ["--add-comment", "Peer note:Notiz:deu", f],
        "id3v2": lambda f: ["id3v2", "-c", "Notiz:Peer note:deu", f],
        # A second comment beside the file's own: index 1, then its fields.
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set comment[1] 'Peer note'",
                               "-c", "set comment[1].Language deu",
                               "-c", "set comment[1].Description Notiz", f],
    }, ["COMM:Notiz"], check_comment),
    Task("set USLT lyrics", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--lyrics", "La la la", f],
        "mid3v2": lambda f: ["mid3v2", "--USLT", ":La la la:eng", f],
        "eyeD3": "lyrics-file",
        "id3v2": lambda f: ["id3v2", "--USLT", ":La la la:eng", f],
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set lyrics 'La la la'", f],
    }, ["USLT"], check_lyrics),
    Task("add a second picture (front 3 + back 4)", "both", {
        "tonleim-tag": lambda f, fx: ["tonleim-tag", "set", "--picture", fx.back_png,
                                      "--picture-type", "4", "--picture-description", "Back", f],
        "mid3v2": lambda f, fx: ["mid3v2", "-p", fx.back_png + ":Back:4:image/png", f],
        "eyeD3": lambda f, fx: EYED3 + ["--add-image", fx.back_png + ":BACK_COVER:Back", f],
        "id3v2": None,
        "kid3-cli": lambda f, fx: ["kid3-cli", "-c", "set picture[1]:'%s' 'Back'" % fx.back_png,
                                   "-c", "set picture[1].PictureType 4", f],
    }, ["APIC"], check_two_pictures, notes={"id3v2": "no (no picture type)"}),
    Task("remove one picture by type, keep the other", "v24-two-pictures", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--remove-picture", "4", f],
        "mid3v2": None, "eyeD3": None, "id3v2": None, "kid3-cli": None,
    }, ["APIC"], check_front_only, notes={
        "mid3v2": "no (only all: --delete-frames=APIC)",
        "eyeD3": "no (by description only)",
        "kid3-cli": "no (by index only)"}),
    Task("delete one frame by ID (TALB)", "both", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--delete-frame", "TALB", f],
        "mid3v2": lambda f: ["mid3v2", "--delete-frames=TALB", f],
        "eyeD3": lambda f: EYED3 + ["--remove-frame", "TALB", f],
        "id3v2": lambda f: ["id3v2", "-r", "TALB", f],
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set TALB ''", f],
    }, ["TALB"], check_deleted_album),
    Task("convert v2.3 → v2.4 (TYER/TDAT → TDRC)", "v23", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--to-v2.4", f],
        "mid3v2": lambda f: ["mid3v2", "-C", f],
        "eyeD3": lambda f: EYED3 + ["--to-v2.4", f],
        "id3v2": None,
        "kid3-cli": lambda f: ["kid3-cli", "-c", "to24", f],
    }, DATE_KEYS, check_version(4, {"TDRC": "2023-04-17"}, ["TYER", "TDAT"]),
        notes={"id3v2": "no (writes v2.3 only)"}),
    Task("convert v2.4 → v2.3 (TDRC → TYER/TDAT)", "v24", {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--to-v2.3", f],
        "mid3v2": None,
        "eyeD3": lambda f: EYED3 + ["--to-v2.3", f],
        "id3v2": None,
        "kid3-cli": lambda f: ["kid3-cli", "-c", "to23", f],
    }, DATE_KEYS, check_version(3, {"TYER": "2023", "TDAT": "1704"}, ["TDRC"]),
        notes={"mid3v2": "no (writes v2.4 only)", "id3v2": "no (no option)"}),
]


def date_commands():
    return {
        "tonleim-tag": lambda f: ["tonleim-tag", "set", "--date", "2024-05-01", f],
        "mid3v2": lambda f: ["mid3v2", "-y", "2024-05-01", f],
        "eyeD3": lambda f: EYED3 + ["--recording-date", "2024-05-01", f],
        "id3v2": None,
        "kid3-cli": lambda f: ["kid3-cli", "-c", "set date 2024-05-01", f],
    }


def expect_date(path, fx):
    got = text(path, "TDRC")  # mutagen joins TYER/TDAT of a v2.3 tag into TDRC
    if got != ["2024-05-01"]:
        raw = frames(path, translate=False)
        stored = ", ".join("%s %s" % (k, "/".join(dict(raw[k]).get("text", [])))
                           for k in DATE_KEYS if k in raw)
        return "reads %r (stored: %s)" % ("/".join(got or []), stored or "nothing")
    return None


for base in ("v24", "v23"):
    TASKS.append(Task("full date 2024-05-01 (%s file)" % base[1:].replace("2", "2.", 1),
                      base, date_commands(), DATE_KEYS, expect_date,
                      notes={"id3v2": "no (year only)"}))


def build_command(command, path, fx):
    try:
        return command(path, fx)
    except TypeError:
        return command(path)


def run_task(runner, task, tool):
    """Runs a task on each starting version it names; "yes" only when every
    one of them came out right."""
    command = task.commands.get(tool)
    if command is None:
        return task.notes.get(tool, "no")
    if task.base != "both":
        return run_once(runner, task, tool, command, task.base)
    results = {base: run_once(runner, task, tool, command, base) for base in ("v23", "v24")}
    wrong = ["%s file: %s" % (base[1:].replace("2", "2.", 1), result[len("wrong: "):])
             for base, result in results.items() if result != "yes"]
    return "wrong: " + "; ".join(wrong) if wrong else "yes"


def run_once(runner, task, tool, command, base):
    path = runner.fresh(base)
    if command == "lyrics-file":  # eyeD3 takes lyrics from a file only
        lyrics = os.path.join(os.path.dirname(path), "lyrics.txt")
        with open(lyrics, "w") as f:
            f.write("La la la")
        argv = EYED3 + ["--add-lyrics", lyrics + "::eng", path]
    else:
        argv = build_command(command, path, runner.fx)
    result = runner.run(argv, cwd=os.path.dirname(path))
    problem = failed(result)
    if problem:
        return problem
    runner.note_write(tool, task.row, path, base)
    reason = task.check(path, runner.fx)
    if reason:
        return "wrong: " + reason
    lost = lost_frames(path, runner.fx.base[base], task.touched)
    if len(lost) > 3:
        return "wrong: lost %d other frames (%s, ...)" % (len(lost), ", ".join(lost[:2]))
    if lost:
        return "wrong: lost or changed %s" % ", ".join(lost)
    return "yes"


# --- the tasks that need more than one file --------------------------------

def same_frames(path, source):
    want, got = frames(source), frames(path)
    missing = [k for k in want if got.get(k) != want[k]]
    extra = [k for k in got if k not in want]
    if missing or extra:
        parts = []
        if missing:
            parts.append("missing/changed " + ", ".join(missing))
        if extra:
            parts.append("extra " + ", ".join(extra))
        return "; ".join(parts)
    return None


def copy_tags(runner, tool):
    source = runner.fresh("v24", "source.mp3")
    folder = os.path.dirname(source)
    target = os.path.join(folder, "target.mp3")
    shutil.copy(runner.fx.base["other"], target)
    commands = {
        "tonleim-tag": ["tonleim-tag", "copy", source, target],
        "mid3v2": ["mid3cp", source, target],
        "kid3-cli": ["kid3-cli", "-c", "select source.mp3", "-c", "copy",
                     "-c", "select target.mp3", "-c", "paste", folder],
    }
    if tool not in commands:
        return "no"
    problem = failed(runner.run(commands[tool], cwd=folder))
    if problem:
        return problem
    runner.note_write(tool, "copy", target, "other")
    reason = same_frames(target, source)
    if reason:
        return "wrong: " + reason
    return "yes (mid3cp)" if tool == "mid3v2" else "yes"


def export_json(runner, tool):
    commands = {
        "tonleim-tag": lambda f: ["tonleim-tag", "show", "--json", f],
        "eyeD3": lambda f: ["eyeD3", "--no-config", "-P", "json", f],
    }
    if tool not in commands:
        return "no"
    path = runner.fresh("v24")
    result = runner.run(commands[tool](path))
    problem = failed(result)
    if problem:
        return problem
    try:
        document = json.loads(result.stdout.decode("utf-8"))
    except ValueError as error:
        return "wrong: not JSON (%s)" % str(error)[:40]
    dumped = json.dumps(document, ensure_ascii=False)
    values = {"TIT2": START_TITLE, "TPE1": "Start Artist", "COMM": "start comment",
              "TXXX": "vinyl"}
    missing = [key for key, value in values.items() if value not in dumped]
    if missing:
        return "wrong: leaves out %s" % ", ".join(missing)
    return "yes"


def import_json(runner, tool):
    if tool != "tonleim-tag":
        return "no"
    source = runner.fresh("v24", "source.mp3")
    folder = os.path.dirname(source)
    target = os.path.join(folder, "target.mp3")
    shutil.copy(runner.fx.base["other"], target)
    shown = runner.run(["tonleim-tag", "show", "--json", source])
    problem = failed(shown)
    if problem:
        return problem
    document = os.path.join(folder, "tags.json")
    with open(document, "wb") as f:
        f.write(shown.stdout)
    problem = failed(runner.run(["tonleim-tag", "set", "--from-json", document, target]))
    if problem:
        return problem
    runner.note_write(tool, "import JSON", target, "other")
    reason = same_frames(target, source)
    return "wrong: " + reason if reason else "yes"


def many_files(runner, tool):
    first = runner.fresh("v24", "a.mp3")
    folder = os.path.dirname(first)
    paths = [first]
    for name in ("b.mp3", "c.mp3"):
        paths.append(os.path.join(folder, name))
        shutil.copy(runner.fx.base["v24"], paths[-1])
    commands = {
        "tonleim-tag": ["tonleim-tag", "set", "--title", "Many"] + paths,
        "mid3v2": ["mid3v2", "-t", "Many"] + paths,
        "eyeD3": EYED3 + ["-t", "Many"] + paths,
        "id3v2": ["id3v2", "-t", "Many"] + paths,
        "kid3-cli": ["kid3-cli", "-c", "set title Many"] + paths,
    }
    problem = failed(runner.run(commands[tool], cwd=folder))
    if problem:
        return problem
    for path in paths:
        runner.note_write(tool, "many files", path, "v24")
    untouched = [os.path.basename(p) for p in paths if text(p, "TIT2") != ["Many"]]
    if untouched:
        return "wrong: not set in %s" % ", ".join(untouched)
    return "yes"


def recursion(runner, tool):
    top = runner.fresh("v24", "top.mp3")
    folder = os.path.dirname(top)
    os.makedirs(os.path.join(folder, "sub"))
    below = os.path.join(folder, "sub", "below.mp3")
    shutil.copy(runner.fx.base["v24"], below)
    commands = {
        "tonleim-tag": ["tonleim-tag", "set", "-r", "--title", "Deep", folder],
        "eyeD3": EYED3 + ["-r", "-t", "Deep", folder],
    }
    if tool not in commands:
        return {"kid3-cli": "no (one folder, no recursion)"}.get(tool, "no")
    problem = failed(runner.run(commands[tool]))
    if problem:
        return problem
    for path in (top, below):
        runner.note_write(tool, "recursion", path, "v24")
    untouched = [os.path.relpath(p, folder) for p in (top, below) if text(p, "TIT2") != ["Deep"]]
    if untouched:
        return "wrong: not set in %s" % ", ".join(untouched)
    return "yes"


def dry_run(runner, tool):
    if tool != "tonleim-tag":
        return {"kid3-cli": "no (renamedir only)"}.get(tool, "no")
    path = runner.fresh("v24")
    with open(path, "rb") as f:
        before = f.read()
    result = runner.run(["tonleim-tag", "set", "--dry-run", "--title", "Dry", path])
    problem = failed(result)
    if problem:
        return problem
    with open(path, "rb") as f:
        if f.read() != before:
            return "wrong: file changed"
    if b"Dry" not in result.stdout:
        return "wrong: does not print the change"
    return "yes"


SPECIAL_ROWS = [
    ("copy all tags from one file to another", copy_tags),
    ("export tags to JSON", export_json),
    ("import tags from JSON", import_json),
    ("many files in one call", many_files),
    ("recursion into a folder", recursion),
    ("dry run", dry_run),
]


# --- speed ------------------------------------------------------------------

def speed_commands(tonleim_tag, folder, files, round_number):
    title = "Speed %d" % round_number
    kid3_read = ["kid3-cli", "-c", "select first", "-c", "get"]
    for _ in range(len(files) - 1):
        kid3_read += ["-c", "select next", "-c", "get"]
    return {
        "set": {
            "tonleim-tag": [tonleim_tag, "set", "--title", title] + files,
            "mid3v2": ["mid3v2", "-t", title] + files,
            "eyeD3": EYED3 + ["-t", title] + files,
            "id3v2": ["id3v2", "-t", title] + files,
            "kid3-cli": ["kid3-cli", "-c", "set title '%s'" % title] + files,
        },
        "read": {
            "tonleim-tag": [tonleim_tag, "show"] + files,
            "mid3v2": ["mid3v2", "-l"] + files,
            "eyeD3": ["eyeD3", "--no-config", "--no-color"] + files,
            "id3v2": ["id3v2", "-l"] + files,
            "kid3-cli": kid3_read + [folder],
        },
    }


def timed(argv, cwd):
    """Wall time, CPU time (user + system of the child) and exit status."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    return elapsed, usage.ru_utime + usage.ru_stime, child.returncode


def speed(runner):
    """Each tool on its own 200 copies (a write changes what the next read
    sees); reading on one shared untouched set. Tools alternate: each round
    starts with the next tool."""
    root = os.path.join(runner.work, "speed")
    write_sets = {}
    for tool in TOOLS:
        folder = os.path.join(root, "set-" + tool)
        os.makedirs(folder)
        write_sets[tool] = folder
    read_folder = os.path.join(root, "read")
    os.makedirs(read_folder)
    for folder in list(write_sets.values()) + [read_folder]:
        for i in range(SPEED_FILES):
            shutil.copy(runner.fx.base["v24"], os.path.join(folder, "%03d.mp3" % i))
    times = {kind: {tool: [] for tool in TOOLS} for kind in ("set", "read")}
    cpu = {kind: {tool: [] for tool in TOOLS} for kind in ("set", "read")}
    failures = {}
    for round_number in range(SPEED_ROUNDS):
        order = TOOLS[round_number % len(TOOLS):] + TOOLS[:round_number % len(TOOLS)]
        for tool in order:
            for kind in ("set", "read"):
                folder = write_sets[tool] if kind == "set" else read_folder
                files = sorted(os.path.join(folder, n) for n in os.listdir(folder))
                argv = speed_commands(runner.tonleim_tag, folder, files, round_number)[kind][tool]
                elapsed, used, status = timed(argv, folder)
                times[kind][tool].append(elapsed)
                cpu[kind][tool].append(used)
                if status != 0:
                    failures[(kind, tool)] = status
    # The writes of the last round must have set every title.
    for tool, folder in write_sets.items():
        wrong = sum(1 for n in os.listdir(folder)
                    if text(os.path.join(folder, n), "TIT2") != ["Speed %d" % (SPEED_ROUNDS - 1)])
        if wrong:
            failures[("set", tool)] = "%d files without the title" % wrong
    return times, cpu, failures


# --- output -----------------------------------------------------------------

def markdown_table(rows):
    lines = ["| task | " + " | ".join(TOOLS) + " |",
             "|---|" + "---|" * len(TOOLS)]
    for row, cells in rows:
        lines.append("| %s | %s |" % (row, " | ".join(cells[t] for t in TOOLS)))
    return "\n".join(lines)


def main():
    if len(sys.argv) != 2:
        print("usage: peer_table.py TONLEIM_TAG_BINARY", file=sys.stderr)
        return 2
    tonleim_tag = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="peer-table-") as work:
        fx = Fixtures(work)
        runner = Runner(tonleim_tag, fx, work)
        rows = []
        for task in TASKS:
            rows.append((task.row, {tool: run_task(runner, task, tool) for tool in TOOLS}))
        for row, function in SPECIAL_ROWS:
            rows.append((row, {tool: function(runner, tool) for tool in TOOLS}))
        audio = {}
        for tool in TOOLS:
            writes, bad = runner.audio[tool]
            audio[tool] = ("yes (%d writes)" % writes if not bad else
                           "wrong: %d of %d writes (%s)" % (len(bad), writes, ", ".join(bad)[:80]))
        rows.append(("audio bytes unchanged after every write", audio))
        print(markdown_table(rows))
        print()
        times, cpu, failures = speed(runner)
        print("Speed: %d files (lame, 2 s, v2.4 tag with 8 frames and a cover), wall time, "
              "median of %d alternating rounds; one process per tool for all files "
              "(kid3-cli reads with `select next`/`get` per file in one process)."
              % (SPEED_FILES, SPEED_ROUNDS))
        for kind, label in (("set", "set the title"), ("read", "read (show/list)")):
            ours = statistics.median(times[kind]["tonleim-tag"])
            parts = []
            for tool in TOOLS:
                median = statistics.median(times[kind][tool])
                ratio = median / ours if ours > 0 else float("nan")
                note = " (FAILED: %s)" % failures[(kind, tool)] if (kind, tool) in failures else ""
                parts.append("%s %.3f s (%.2f×, CPU %.3f s)%s"
                             % (tool, median, ratio, statistics.median(cpu[kind][tool]), note))
            print("- %s: %s" % (label, "; ".join(parts)))
        print("(× = the tool's wall time / tonleim-tag's wall time; CPU = user + system "
              "time of the process, median)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
