// Chapters between the library and independent readers, on a file lame
// encoded: chapters mutagen wrote are read by the library, and chapters the
// library wrote are read by mutagen and by ffprobe.
#ifndef _WIN32  // lame, ffprobe and mutagen are Linux tools here

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// The interpreter path is fixed, so mutagen is checked under the same Python that runs the
// scripts.
constexpr const char* kPython = "/usr/bin/python3";

// Returns true only when the command exits with status 0. Its output is discarded.
bool Have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class ChaptersInterop : public ::testing::Test {
 protected:
  // temp_ is built from tempDir_.Root(). This works because tempDir_ is declared, and therefore
  // constructed, before temp_.
  ChaptersInterop() : temp_(tempDir_.Root()) {}

  void SetUp() override {
    // A missing tool skips the test rather than failing it. Every test then starts from a freshly
    // encoded book.mp3 in dir_.
    if (!Have("command -v lame") || !Have("command -v ffmpeg") || !Have("command -v ffprobe") ||
        !Have(std::string(kPython) + " -c 'import mutagen'"))
      GTEST_SKIP() << "lame, ffmpeg, ffprobe or mutagen for /usr/bin/python3 missing";
    // Three seconds of a tone, encoded without tags.
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 "
                    "-ar 22050 -ac 1 tone.wav && lame --quiet -b 64 tone.wav book.mp3"),
              0);
  }

  int Shell(const std::string& command) const {
    // Runs the command inside dir_, so relative names such as book.mp3 and out.txt resolve there.
    // It returns the raw status from std::system.
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  std::string Run(const std::string& command) const {
    // Combines stdout and stderr. A non-zero status appends "[exit status]" so that any comparison
    // with the expected output fails. A quiet success gives "".
    const int status = Shell(command + " >out.txt 2>&1");
    return test_util::ReadFile(dir_.Path("out.txt")) + (status == 0 ? "" : "[exit status]");
  }

  std::string Mutagen(const std::string& code) const {
    // Writes the code to check.py and runs it. An empty result means the script ran without output
    // or error.
    test_util::WriteFile(dir_.Path("check.py"), code);
    return Run(std::string(kPython) + " check.py");
  }

  std::u16string Book() const { return platform::Utf8ToU16(dir_.Path("book.mp3")); }

  // A tag of the version with a title only, written by mutagen.
  void TitleByMutagen(int version) const {
    // Saving replaces any earlier tag in book.mp3. This gives the library an existing tag holding
    // only TIT2, so later tests can check that a chapter write keeps that title.
    ASSERT_EQ(Mutagen("from mutagen.id3 import ID3, TIT2\n"
                      "t = ID3()\n"
                      "t.add(TIT2(encoding=1, text='Hörbuch'))\n"
                      "t.save('book.mp3', v2_version=" + std::to_string(version) + ")\n"),
              "");
  }

  test_util::TempDir dir_;
  test_util::TempDir tempDir_;

 private:
  test_util::ScopedTempDirectory temp_;
};

// The frames are stored as c3, c1, c2, but GetChapters must follow the top-level table and the
// nested "rest" table to return c1, c2, c3. Offsets written as 0xFFFFFFFF read as
// kChapterOffsetUnused.
TEST_F(ChaptersInterop, ChaptersWrittenByMutagenAreReadInTheirTablesOrder) {
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    // The table lists the chapters in another order than their frames stand
    // in, and nests the last two in a table of their own.
    ASSERT_EQ(Mutagen("from mutagen.id3 import ID3, CHAP, CTOC, CTOCFlags, TIT2, TIT3\n"
                      "t = ID3()\n"
                      "t.add(CHAP(element_id='c3', start_time=2000, end_time=3000,\n"
                      "           sub_frames=[TIT2(encoding=3, text='Dritter Teil')]))\n"
                      "t.add(CHAP(element_id='c1', start_time=0, end_time=1000,\n"
                      "           start_offset=0xFFFFFFFF, end_offset=0xFFFFFFFF,\n"
                      "           sub_frames=[TIT2(encoding=1, text='Erster Teil \u0416'),\n"
                      "                       TIT3(encoding=0, text='Vorwort')]))\n"
                      "t.add(CHAP(element_id='c2', start_time=1000, end_time=2000,\n"
                      "           start_offset=417, end_offset=8000,\n"
                      "           sub_frames=[TIT2(encoding=0, text='Zweiter Teil')]))\n"
                      "t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED,\n"
                      "           child_element_ids=['c1', 'rest'], sub_frames=[]))\n"
                      "t.add(CTOC(element_id='rest', flags=CTOCFlags.ORDERED,\n"
                      "           child_element_ids=['c2', 'c3'], sub_frames=[]))\n"
                      "t.save('book.mp3', v2_version=" + std::to_string(version) + ")\n"),
              "");
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Book()), MP3ERR_None);
    ASSERT_EQ(tag.Version().Major, version);
    const std::vector<TChapter> chapters = tag.GetChapters();
    ASSERT_EQ(chapters.size(), 3u);
    const char* ids[] = {"c1", "c2", "c3"};
    const std::u16string titles[] = {u"Erster Teil \u0416", u"Zweiter Teil", u"Dritter Teil"};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(chapters[i].ElementID, ids[i]);
      EXPECT_EQ(chapters[i].StartTime, i * 1000);
      EXPECT_EQ(chapters[i].EndTime, (i + 1) * 1000);
      EXPECT_EQ(chapters[i].Title, titles[i]);
    }
    EXPECT_EQ(chapters[1].StartOffset, 417u);
    EXPECT_EQ(chapters[1].EndOffset, 8000u);
    EXPECT_EQ(chapters[0].StartOffset, kChapterOffsetUnused);
  }
}

// The expected output shows what SetChapters writes. There is one table "toc" with flags 3
// (top-level and ordered). Chapters without an ID are named "chp" plus their index, while "intro"
// keeps its own ID. Offsets are written as 0xFFFFFFFF, and the earlier TIT2 "Hörbuch" survives.
TEST_F(ChaptersInterop, ChaptersWrittenByTheLibraryAreReadByMutagenAndFfprobe) {
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    TitleByMutagen(version);
    TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(Book()), MP3ERR_None);
    std::vector<TChapter> chapters(3);
    const std::u16string titles[] = {u"Anfang", u"Mitte \u00FC \u0416", u"Schluss"};
    for (size_t i = 0; i < 3; ++i) {
      chapters[i].StartTime = static_cast<uint32_t>(i * 1000);
      chapters[i].EndTime = static_cast<uint32_t>((i + 1) * 1000);
      chapters[i].Title = titles[i];
    }
    chapters[0].ElementID = "intro";
    ASSERT_TRUE(tag.SetChapters(chapters));
    ASSERT_EQ(tag.WriteToFile(Book()), MP3ERR_None);

    EXPECT_EQ(Mutagen("from mutagen.id3 import ID3\n"
                      "t = ID3('book.mp3')\n"
                      "print(t.version[1], t['TIT2'].text[0])\n"
                      "for c in t.getall('CTOC'):\n"
                      "    print('CTOC', c.element_id, int(c.flags), c.child_element_ids)\n"
                      "for c in sorted(t.getall('CHAP'), key=lambda c: c.start_time):\n"
                      "    print('CHAP', c.element_id, c.start_time, c.end_time,\n"
                      "          hex(c.start_offset), hex(c.end_offset), c.sub_frames['TIT2'].text[0])\n"),
              std::to_string(version) +
                  " Hörbuch\n"
                  "CTOC toc 3 ['intro', 'chp1', 'chp2']\n"
                  "CHAP intro 0 1000 0xffffffff 0xffffffff Anfang\n"
                  "CHAP chp1 1000 2000 0xffffffff 0xffffffff Mitte ü Ж\n"
                  "CHAP chp2 2000 3000 0xffffffff 0xffffffff Schluss\n");

    // ffprobe reports times in seconds, so 1000 ms shows as 1.000000.
    EXPECT_EQ(Run("ffprobe -v error -show_chapters -print_format compact=nokey=1 "
                  "-show_entries chapter=start_time,end_time:chapter_tags=title book.mp3"),
              "chapter|0.000000|1.000000|Anfang\n"
              "chapter|1.000000|2.000000|Mitte ü Ж\n"
              "chapter|2.000000|3.000000|Schluss\n");
    // The audio is untouched: ffmpeg decodes it without a complaint.
    EXPECT_EQ(Run("ffmpeg -nostdin -v error -i book.mp3 -f null -"), "");
  }
}

TEST_F(ChaptersInterop, ThreeHundredChaptersInNestedTablesReachFfprobeAndMutagen) {
  TitleByMutagen(3);
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromFile(Book()), MP3ERR_None);
  std::vector<TChapter> chapters(300);
  for (size_t i = 0; i < chapters.size(); ++i) {
    chapters[i].StartTime = static_cast<uint32_t>(i * 10);
    chapters[i].EndTime = static_cast<uint32_t>(i * 10 + 10);
    const std::string title = "Teil " + std::to_string(i + 1);
    chapters[i].Title = std::u16string(title.begin(), title.end());
  }
  ASSERT_TRUE(tag.SetChapters(chapters));
  ASSERT_EQ(tag.WriteToFile(Book()), MP3ERR_None);

  EXPECT_EQ(Run("ffprobe -v error -show_chapters -print_format compact=nokey=1 "
                "-show_entries chapter=start_time:chapter_tags=title book.mp3 | sed -n '1p;300p;301p'"),
            "chapter|0.000000|Teil 1\nchapter|2.990000|Teil 300\n");
  // Mutagen follows the tables from the top-level one.
  EXPECT_EQ(Mutagen("from mutagen.id3 import ID3, CTOCFlags\n"
                    "t = ID3('book.mp3')\n"
                    "tables = {c.element_id: c for c in t.getall('CTOC')}\n"
                    "chapters = {c.element_id: c for c in t.getall('CHAP')}\n"
                    "top = [c for c in tables.values() if c.flags & CTOCFlags.TOP_LEVEL]\n"
                    "def walk(table):\n"
                    "    for child in table.child_element_ids:\n"
                    "        if child in tables: yield from walk(tables[child])\n"
                    "        else: yield chapters[child]\n"
                    "order = [c.sub_frames['TIT2'].text[0] for c in walk(top[0])]\n"
                    "print(len(top), len(tables), len(order), order[0], order[254], order[299])\n"),
            "1 3 300 Teil 1 Teil 255 Teil 300\n");
}

}  // namespace

#endif  // _WIN32
