"""The Python module against mutagen on the same files: each reads what the
other wrote; saving changes only what changed; a kill during a save leaves
the file old or new."""
import os
import shutil
import signal
import subprocess
import sys

import pytest
from mutagen import id3
from mutagen.mp3 import MP3

import tagwerk

PICTURE = bytes(range(256)) * 4


def mutagen_tag(path, version):
    """Every frame kind, written by mutagen."""
    utf = 3 if version == 4 else 1
    t = id3.ID3()
    t.add(id3.TIT2(encoding=utf, text=["Straße", "Ω"]))
    t.add(id3.TXXX(encoding=utf, desc="Stimmung", text=["ruhig"]))
    t.add(id3.WOAR(url="https://example.org/a"))
    t.add(id3.WXXX(encoding=0, desc="Heimat", url="https://example.org/"))
    t.add(id3.COMM(encoding=utf, lang="deu", desc="Notiz", text="Kommentar ✓"))
    t.add(id3.USLT(encoding=utf, lang="eng", desc="", text="la la"))
    t.add(id3.APIC(encoding=utf, mime="image/png", type=3, desc="Cover", data=PICTURE))
    t.add(id3.UFID(owner="http://musicbrainz.org", data=b"id-1"))
    t.add(id3.POPM(email="me@example.org", rating=128, count=99))
    t.add(id3.PRIV(owner="tonleim", data=b"\x00\xff"))
    t.add(id3.PCNT(count=5))
    t.add(id3.CHAP(element_id="c1", start_time=0, end_time=2000,
                   sub_frames=[id3.TIT2(encoding=utf, text="Eins")]))
    t.add(id3.CHAP(element_id="c2", start_time=2000, end_time=5000,
                   sub_frames=[id3.TIT2(encoding=utf, text="Zwei")]))
    t.add(id3.CTOC(element_id="toc", flags=id3.CTOCFlags.TOP_LEVEL | id3.CTOCFlags.ORDERED,
                   child_element_ids=["c1", "c2"], sub_frames=[]))
    t.add(id3.MCDI(data=b"\x01\x02"))
    t.save(path, v2_version=version)


@pytest.mark.parametrize("version", [3, 4])
def test_reads_every_frame_kind_mutagen_wrote(blank_mp3, version):
    mutagen_tag(blank_mp3, version)
    f = tagwerk.open(blank_mp3)
    tags = f.tags
    assert tags.version == (2, version, 0)
    # mutagen joins the values of an ID3v2.3 frame with a slash.
    assert tags["TIT2"].text == (["Straße", "Ω"] if version == 4 else ["Straße/Ω"])
    assert (tags["TXXX"].desc, tags["TXXX"].text) == ("Stimmung", ["ruhig"])
    assert tags["WOAR"].url == "https://example.org/a"
    assert (tags["WXXX"].desc, tags["WXXX"].url) == ("Heimat", "https://example.org/")
    comm = tags.getall("COMM")[0]
    assert (comm.lang, comm.desc, comm.text) == ("deu", "Notiz", "Kommentar ✓")
    assert tags["USLT"].text == "la la"
    [apic] = tags.getall("APIC")
    assert isinstance(apic, tagwerk.PictureFrame)
    assert (apic.mime, apic.type, apic.desc, apic.data) == ("image/png", 3, "Cover", PICTURE)
    assert (tags["UFID"].owner, tags["UFID"].data) == ("http://musicbrainz.org", b"id-1")
    assert (tags["POPM"].email, tags["POPM"].rating, tags["POPM"].count) == ("me@example.org", 128, 99)
    assert (tags["PRIV"].owner, tags["PRIV"].data) == ("tonleim", b"\x00\xff")
    assert tags["PCNT"].count == 5
    chapters = tags.getall("CHAP")
    assert [c.element_id for c in chapters] == ["c1", "c2"]
    assert chapters[1].sub_frames[0].text == ["Zwei"]
    assert tags["CTOC"].child_element_ids == ["c1", "c2"] and tags["CTOC"].top_level
    assert tags["MCDI"].kind == tagwerk.FrameKind.RAW and tags["MCDI"].data == b"\x01\x02"
    assert [(c.element_id, c.start_time, c.end_time, c.title) for c in f.chapters] == [
        ("c1", 0, 2000, "Eins"), ("c2", 2000, 5000, "Zwei")]


def test_mutagen_reads_every_frame_kind_tagwerk_wrote(blank_mp3):
    f = tagwerk.open(blank_mp3)
    assert not f.has_tags and len(f.tags) == 0
    t = f.tags
    t.add(tagwerk.TextFrame("TIT2", ["Straße", "Ω"]))
    t.add(tagwerk.UserTextFrame(desc="Stimmung", text=["ruhig", "warm"]))
    t.add(tagwerk.URLFrame("WOAR", "https://example.org/a"))
    t.add(tagwerk.UserURLFrame(desc="Heimat", url="https://example.org/"))
    t.add(tagwerk.CommentFrame(lang="deu", desc="Notiz", text="Kommentar ✓"))
    t.add(tagwerk.CommentFrame("USLT", lang="eng", text="la la"))
    t.add(tagwerk.PictureFrame(mime="image/png", type=4, desc="Back", data=PICTURE))
    t.add(tagwerk.OwnedDataFrame("UFID", owner="http://musicbrainz.org", data=b"id-1"))
    t.add(tagwerk.PopularimeterFrame(email="me@example.org", rating=200, count=2**40))
    t.add(tagwerk.OwnedDataFrame("PRIV", owner="tonleim", data=b"\x00\xff"))
    t.add(tagwerk.PlayCounterFrame(count=7))
    t.add(tagwerk.ChapterFrame("c1", 0, 1500, sub_frames=[tagwerk.TextFrame("TIT2", ["Eins"])]))
    t.add(tagwerk.TableOfContentsFrame("toc", top_level=True, ordered=True, child_element_ids=["c1"]))
    f.save()

    m = id3.ID3(blank_mp3)
    assert m["TIT2"].text == ["Straße", "Ω"]
    assert m.getall("TXXX")[0].desc == "Stimmung" and m.getall("TXXX")[0].text == ["ruhig", "warm"]
    assert m.getall("WOAR")[0].url == "https://example.org/a"
    assert m.getall("WXXX")[0].url == "https://example.org/"
    comm = m.getall("COMM")[0]
    assert (comm.lang, comm.desc, comm.text) == ("deu", "Notiz", ["Kommentar ✓"])
    assert m.getall("USLT")[0].text == "la la"
    apic = m.getall("APIC")[0]
    assert (apic.mime, apic.type, apic.desc, apic.data) == ("image/png", 4, "Back", PICTURE)
    assert m.getall("UFID")[0].data == b"id-1"
    popm = m.getall("POPM")[0]
    assert (popm.email, popm.rating, popm.count) == ("me@example.org", 200, 2**40)
    assert m.getall("PRIV")[0].data == b"\x00\xff"
    assert m["PCNT"].count == 7
    chap = m.getall("CHAP")[0]
    assert (chap.element_id, chap.start_time, chap.end_time) == ("c1", 0, 1500)
    assert chap.sub_frames["TIT2"].text == ["Eins"]
    assert m.getall("CTOC")[0].child_element_ids == ["c1"]
    assert MP3(blank_mp3).info.sample_rate == 44100


def raw_frames(path):
    """The frames of the file's ID3v2.3 or ID3v2.4 tag as stored: (id, header, body)."""
    data = open(path, "rb").read()
    assert data[:3] == b"ID3"
    version = data[3]
    size = sum(b << (7 * (3 - i)) for i, b in enumerate(data[6:10]))
    frames, at = [], 10
    while at + 10 <= 10 + size and data[at] != 0:
        raw = data[at + 4:at + 8]
        length = (sum(b << (7 * (3 - i)) for i, b in enumerate(raw)) if version == 4
                  else int.from_bytes(raw, "big"))
        frames.append((data[at:at + 4].decode(), data[at:at + 10], data[at + 10:at + 10 + length]))
        at += 10 + length
    return frames


@pytest.mark.parametrize("version", [3, 4])
def test_a_save_rewrites_only_the_changed_frames(blank_mp3, version):
    mutagen_tag(blank_mp3, version)
    before = raw_frames(blank_mp3)
    tagwerk.open(blank_mp3).save()  # nothing changed: every frame as it was
    assert raw_frames(blank_mp3) == before

    f = tagwerk.open(blank_mp3)
    f.tags["TIT2"].text = ["Neu"]
    f.tags.getall("APIC")[0].type = 0
    f.tags["POPM"].count = None
    f.save()
    m = id3.ID3(blank_mp3)
    assert m["TIT2"].text == ["Neu"]
    assert m.getall("APIC")[0].type == 0
    assert not hasattr(m.getall("POPM")[0], "count")
    after = raw_frames(blank_mp3)
    assert [frame[0] for frame in after] == [frame[0] for frame in before]
    for old, new in zip(before, after):
        if old[0] not in ("TIT2", "APIC", "POPM"):
            assert old == new, old[0]


def test_frames_are_removed_and_tags_deleted(blank_mp3):
    mutagen_tag(blank_mp3, 4)
    f = tagwerk.open(blank_mp3)
    del f.tags["PRIV"]
    f.tags.delall("CHAP")
    f.tags.setall("TXXX", [tagwerk.UserTextFrame(desc="a", text=["1"]), tagwerk.UserTextFrame(desc="b", text=["2"])])
    f.save()
    m = id3.ID3(blank_mp3)
    assert "PRIV:tonleim" not in m and not m.getall("CHAP")
    assert sorted(x.desc for x in m.getall("TXXX")) == ["a", "b"]

    audio = open(blank_mp3, "rb").read()[-417 * 200:]
    f.delete()
    with pytest.raises(id3.ID3NoHeaderError):
        id3.ID3(blank_mp3)
    assert open(blank_mp3, "rb").read() == audio
    assert len(tagwerk.open(blank_mp3).tags) == 0


def test_mpeg_properties(blank_mp3):
    mutagen_tag(blank_mp3, 3)
    info = tagwerk.open(blank_mp3).info
    theirs = MP3(blank_mp3).info
    assert (info.sample_rate, info.channels, info.bitrate) == (theirs.sample_rate, theirs.channels, theirs.bitrate)
    assert abs(info.length - theirs.length) < 1


def test_errors_are_python_exceptions(tmp_path):
    with pytest.raises(tagwerk.Error) as failure:
        tagwerk.open(str(tmp_path / "missing.mp3"))
    assert isinstance(failure.value, OSError)
    with pytest.raises(KeyError):
        tagwerk.open(_tagless(tmp_path)).tags["TIT2"]
    with pytest.raises(ValueError):
        tagwerk.URLFrame("WOAR", "http://ü€")


def _tagless(tmp_path):
    path = tmp_path / "plain.mp3"
    path.write_bytes(b"\xff\xfb\x90\x64" + bytes(413))
    return str(path)


SAVE_IN_CHILD = """
import sys, tagwerk
tagwerk._kill_at_write(int(sys.argv[2]))
f = tagwerk.open(sys.argv[1])
f.tags["TIT2"].text = ["lang " * 3000]
f.tags.add(tagwerk.PictureFrame(data=bytes(50000)))
f.save()
"""


@pytest.mark.skipif(not hasattr(tagwerk, "_kill_at_write"), reason="a build without the fault hook")
def test_a_kill_during_a_save_leaves_the_file_old_or_new(blank_mp3, tmp_path):
    mutagen_tag(blank_mp3, 4)
    old = open(blank_mp3, "rb").read()
    expected = str(tmp_path / "expected.mp3")
    shutil.copy(blank_mp3, expected)
    subprocess.run([sys.executable, "-c", SAVE_IN_CHILD, expected, "0"], check=True)
    new = open(expected, "rb").read()
    assert new != old

    killed = 0
    for n in range(1, 400):
        target = str(tmp_path / ("kill%d.mp3" % n))
        shutil.copy(blank_mp3, target)
        child = subprocess.run([sys.executable, "-c", SAVE_IN_CHILD, target, str(n)])
        if child.returncode == 0:
            break
        assert child.returncode == -signal.SIGKILL
        killed += 1
        f = tagwerk.open(target)  # puts back what the kill cut off
        assert open(target, "rb").read() in (old, new), n
        assert f.tags["TIT2"].text in (["Straße", "Ω"], ["lang " * 3000])
        leftovers = [x for x in os.listdir(tmp_path) if x.startswith("kill%d.mp3" % n) and x != "kill%d.mp3" % n]
        assert not leftovers, leftovers
    assert killed > 0
