"""Writes one file per writer and version with a frame of every kind the
frame views know, for the view round-trip test:
    view_corpus.py DIRECTORY
makes mutagen-v3.mp3, mutagen-v4.mp3, eyed3-v3.mp3 and eyed3-v4.mp3."""
import os
import sys

from mutagen import id3
import eyed3
import eyed3.id3

PICTURE = bytes(range(256)) * 3
AUDIO = b"\xff\xfb\x90\x64" + bytes(413)


def blank(path):
    with open(path, "wb") as f:
        f.write(AUDIO * 4)


def by_mutagen(path, version):
    blank(path)
    t = id3.ID3()
    utf = 3 if version == 4 else 1
    t.add(id3.TIT2(encoding=utf, text=["Straße", "Zweiter Wert"]))
    t.add(id3.TPE1(encoding=0, text="Künstler"))
    t.add(id3.TALB(encoding=1, text="Album Ω"))
    t.add(id3.TXXX(encoding=utf, desc="Stimmung", text=["ruhig", "warm"]))
    t.add(id3.WOAR(url="https://example.org/artist"))
    t.add(id3.WXXX(encoding=utf, desc="Heimat", url="https://example.org/"))
    t.add(id3.COMM(encoding=utf, lang="deu", desc="Notiz", text="Ein Kommentar ✓"))
    t.add(id3.USLT(encoding=1, lang="eng", desc="", text="line one\nline two"))
    t.add(id3.APIC(encoding=utf, mime="image/png", type=3, desc="Vorderseite", data=PICTURE))
    t.add(id3.UFID(owner="http://musicbrainz.org", data=b"0123-4567"))
    t.add(id3.POPM(email="ich@example.org", rating=196, count=1234567))
    t.add(id3.PRIV(owner="tonleim", data=b"\x00\x01\x02\xff"))
    t.add(id3.PCNT(count=42))
    t.add(id3.CHAP(element_id="c1", start_time=0, end_time=1500,
                   sub_frames=[id3.TIT2(encoding=utf, text="Erstes")]))
    t.add(id3.CTOC(element_id="toc", flags=id3.CTOCFlags.TOP_LEVEL | id3.CTOCFlags.ORDERED,
                   child_element_ids=["c1"], sub_frames=[id3.TIT2(encoding=0, text="Inhalt")]))
    t.add(id3.MCDI(data=b"\x01\x02\x03"))
    t.save(path, v2_version=version)


def by_eyed3(path, version):
    blank(path)
    tag = eyed3.id3.Tag()
    tag.title = "Straße"
    tag.artist = "Künstler Ω"
    tag.album = "Album"
    tag.user_text_frames.set("ruhig", "Stimmung")
    tag.artist_url = "https://example.org/artist"
    tag.user_url_frames.set("https://example.org/", "Heimat")
    tag.comments.set("Ein Kommentar ✓", "Notiz", b"deu")
    tag.lyrics.set("line one\nline two", "", b"eng")
    tag.images.set(3, PICTURE, "image/png", "Vorderseite")
    tag.unique_file_ids.set(b"0123-4567", b"http://musicbrainz.org")
    tag.popularities.set(b"ich@example.org", 196, 1234567)
    tag.privates.set(b"\x00\x01\x02\xff", b"tonleim")
    tag.play_count = 42
    chapter = tag.chapters.set(b"c1", (0, 1500))
    chapter.title = "Erstes"
    toc = tag.table_of_contents.set(b"toc", toplevel=True, child_ids=[b"c1"], description="Inhalt")
    tag.save(path, version=(2, version, 0))


def main():
    folder = sys.argv[1]
    for version in (3, 4):
        by_mutagen(os.path.join(folder, "mutagen-v%d.mp3" % version), version)
        by_eyed3(os.path.join(folder, "eyed3-v%d.mp3" % version), version)


if __name__ == "__main__":
    main()
