// tonleim-tag chapters on a file lame encoded: chapters mutagen wrote are
// listed and shown; chapters the tool imported read the same in ffprobe and
// mutagen, and come back out as the list that went in.
#ifndef _WIN32  // lame, ffprobe and mutagen are Linux tools here

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

namespace tagtool {
namespace {

// The interpreter that must import mutagen. SetUp checks this same path, so the scripts that
// Mutagen runs later never meet a Python without the module.
constexpr const char* kPython = "/usr/bin/python3";

// True only when the shell command exits with status 0. Its output is thrown away, so with
// "command -v" it tells whether a program can be found on the path.
bool Have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class ChaptersInteropTest : public ::testing::Test {
 protected:
  // Skips, rather than fails, when any tool is missing. Otherwise it makes book.mp3 in the
  // temporary directory: a 3 s tone of 440 Hz, mono at 22050 Hz, encoded by lame at 64 kbit/s
  // without a tag, so each test starts from bare audio.
  void SetUp() override {
    if (!Have("command -v lame") || !Have("command -v ffmpeg") || !Have("command -v ffprobe") ||
        !Have(std::string(kPython) + " -c 'import mutagen'"))
      GTEST_SKIP() << "lame, ffmpeg, ffprobe or mutagen for /usr/bin/python3 missing";
    // Three seconds of a tone, encoded without tags.
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 "
                    "-ar 22050 -ac 1 tone.wav && lame --quiet -b 64 tone.wav book.mp3"),
              0);
  }

  int Shell(const std::string& command) const {
    // Runs the command inside the temporary directory, so the relative names tone.wav, book.mp3,
    // check.py and out.txt all refer to files there. Gives the raw status of std::system.
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  std::string Run(const std::string& command) const {
    // Standard output and error go to the same file, so the result holds warnings too. A non-zero
    // status appends "[exit status]", so a comparison with the expected text fails even when the
    // printed text matches.
    const int status = Shell(command + " >out.txt 2>&1");
    return test_util::ReadFile(dir_.Path("out.txt")) + (status == 0 ? "" : "[exit status]");
  }

  std::string Mutagen(const std::string& code) const {
    // The script runs with the temporary directory as its working directory, so it can name the
    // file just 'book.mp3'. An empty result means it printed nothing and ended with status 0.
    test_util::WriteFile(dir_.Path("check.py"), code);
    return Run(std::string(kPython) + " check.py");
  }

  // An absolute path, because Tool is not run through Shell and so not inside the temporary
  // directory.
  std::string Book() const { return dir_.Path("book.mp3"); }

  Json Report() const {
    // A failed run is recorded, but the output is still parsed; the first entry of "files" is
    // returned.
    const ToolRun run = Tool({"show", "--json", Book()});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    return Json::parse(run.out)["files"][0];
  }

  test_util::TempDir dir_;
};

TEST_F(ChaptersInteropTest, ChaptersMutagenWroteAreListedInTheirTablesOrder) {
  // Covers both ID3v2.3 and ID3v2.4 as mutagen writes them; the trace names the version in any
  // failure.
  for (const int version : {3, 4}) {
    SCOPED_TRACE(version);
    // Frames in another order than the tables, the last two nested.
    ASSERT_EQ(Mutagen("from mutagen.id3 import ID3, CHAP, CTOC, CTOCFlags, TIT2\n"
                      "t = ID3()\n"
                      "t.add(CHAP(element_id='c3', start_time=2000, end_time=3000,\n"
                      "           sub_frames=[TIT2(encoding=3, text='Dritter Teil')]))\n"
                      "t.add(CHAP(element_id='c1', start_time=0, end_time=1000,\n"
                      "           sub_frames=[TIT2(encoding=1, text='Erster Teil \u0416')]))\n"
                      "t.add(CHAP(element_id='c2', start_time=1000, end_time=2000,\n"
                      "           start_offset=417, end_offset=8000,\n"
                      "           sub_frames=[TIT2(encoding=0, text='Zweiter Teil')]))\n"
                      "t.add(CTOC(element_id='toc', flags=CTOCFlags.TOP_LEVEL | CTOCFlags.ORDERED,\n"
                      "           child_element_ids=['c1', 'rest'], sub_frames=[]))\n"
                      "t.add(CTOC(element_id='rest', flags=CTOCFlags.ORDERED,\n"
                      "           child_element_ids=['c2', 'c3'], sub_frames=[]))\n"
                      "t.save('book.mp3', v2_version=" + std::to_string(version) + ")\n"),
              "");
    const ToolRun run = Tool({"chapters", Book()});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    // The order follows the table tree, not the frames. 'toc' lists c1 then 'rest', and 'rest'
    // lists c2 then c3, so the result is c1, c2, c3 although the frames were added as c3, c1, c2.
    // The titles use text encodings 3, 1 and 0, and the UTF-16 title's Ж is printed as UTF-8.
    EXPECT_EQ(run.out,
              "00:00:00.000 Erster Teil Ж\n00:00:01.000 Zweiter Teil\n00:00:02.000 Dritter Teil\n");
    const Json chapters = Report()["chapters"];
    ASSERT_EQ(chapters.size(), 3u);
    // The byte offsets mutagen wrote for c2, 417 and 8000, are reported unchanged beside its times
    // in milliseconds.
    EXPECT_EQ(chapters[1], Json::parse(R"({"element_id": "c2", "start_ms": 1000, "end_ms": 2000,
        "start_offset": 417, "end_offset": 8000, "title": "Zweiter Teil"})"));
    EXPECT_EQ(chapters[2]["element_id"], "c3");
  }
}

TEST_F(ChaptersInteropTest, ImportedChaptersReadRightInFfprobeAndMutagenAndComeBackOut) {
  // A title frame in an ID3v2.4 tag before the import, to check that the import keeps both the
  // frame and the version.
  ASSERT_EQ(Mutagen("from mutagen.id3 import ID3, TIT2\n"
                    "t = ID3()\n"
                    "t.add(TIT2(encoding=1, text='Hörbuch'))\n"
                    "t.save('book.mp3', v2_version=4)\n"),
            "");
  const std::string list = "00:00:00.000 Anfang\n00:00:01.250 Mitte ü Ж\n00:00:02.500 Schluss\n";
  test_util::WriteFile(dir_.Path("list.txt"), list);
  ToolRun run = Tool({"chapters", "--import", dir_.Path("list.txt"), Book()});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // Listing the imported chapters gives back the very text that was imported.
  EXPECT_EQ(Tool({"chapters", Book()}).out, list);

  // The last chapter ends where the audio does, as the tool measures it.
  const double duration = Report()["mpeg"]["duration"].get<double>();
  char end[32];
  // Six decimals, as ffprobe prints its times, so the end of the last chapter can be compared as
  // text.
  std::snprintf(end, sizeof end, "%.6f", duration);
  // Each chapter ends where the next starts: Anfang runs from 0 to 1.25 s, Mitte from 1.25 to 2.5
  // s, and Schluss from 2.5 s to the end of the audio.
  EXPECT_EQ(Run("ffprobe -v error -show_chapters -print_format compact=nokey=1 "
                "-show_entries chapter=start_time,end_time:chapter_tags=title book.mp3"),
            "chapter|0.000000|1.250000|Anfang\n"
            "chapter|1.250000|2.500000|Mitte ü Ж\n"
            "chapter|2.500000|" + std::string(end) + "|Schluss\n");
  // Mutagen must see version 4 and the old title kept. It must also find one table with flags 3
  // (TOP_LEVEL | ORDERED, as the first test sets them) holding all three chapters, with start
  // times in milliseconds.
  EXPECT_EQ(Mutagen("from mutagen.id3 import ID3\n"
                    "t = ID3('book.mp3')\n"
                    "print(t.version[1], t['TIT2'].text[0])\n"
                    "for c in t.getall('CTOC'):\n"
                    "    print('CTOC', int(c.flags), len(c.child_element_ids))\n"
                    "for c in sorted(t.getall('CHAP'), key=lambda c: c.start_time):\n"
                    "    print('CHAP', c.start_time, c.sub_frames['TIT2'].text[0])\n"),
            "4 Hörbuch\nCTOC 3 3\nCHAP 0 Anfang\nCHAP 1250 Mitte ü Ж\nCHAP 2500 Schluss\n");
  // Decoding the whole file to ffmpeg's null output must give no message, so the grown tag does
  // not disturb the audio.
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i book.mp3 -f null -"), "");

  run = Tool({"chapters", "--remove", Book()});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // After removal only the title frame is left; no CHAP or CTOC frame remains.
  EXPECT_EQ(Mutagen("from mutagen.id3 import ID3\n"
                    "t = ID3('book.mp3')\n"
                    "print(sorted(t.keys()))\n"),
            "['TIT2']\n");
  // Empty output with status 0: ffprobe finds no chapter.
  EXPECT_EQ(Run("ffprobe -v error -show_chapters -print_format compact book.mp3"), "");
}

}  // namespace
}  // namespace tagtool

#endif  // _WIN32
