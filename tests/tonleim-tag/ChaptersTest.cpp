// tonleim-tag chapters and the chapters of show: the list lines, their
// checks, and import, listing and removal on files built in code.
#include "tonleim-tag/ChapterList.h"

#include <gtest/gtest.h>

#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

using namespace tagwerk;

namespace tagtool {
namespace {

using test_util::ToString;

// 400 frames of 1152 samples at 44100 Hz: 10.449 s.
std::string Audio() {
  // 400 frames of the test's CBR frame with no tag around them, used as the whole audio of each
  // file built here.
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 400);
}
// 400 × 1152 = 460800 samples at 44100 Hz make 10448.98 ms; the tests expect 10449 as the end of
// the audio.
constexpr uint32_t kAudioMs = 10449;

// Each pair is checked both ways: formatted by ChapterTime and read back by ParseChapterTime. The
// last case, 360000000 ms, shows the hours growing past two digits to 100.
TEST(ChapterListTest, TimesBothWays) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0, "00:00:00.000"},         {1, "00:00:00.001"},      {61001, "00:01:01.001"},
      {3600000, "01:00:00.000"},   {kAudioMs, "00:00:10.449"},
      {360000000, "100:00:00.000"}};
  for (const auto& [ms, text] : cases) {
    EXPECT_EQ(ChapterTime(ms), text);
    EXPECT_EQ(ParseChapterTime(text), ms) << text;
  }
  // Seconds without a fraction are whole seconds: 1 min 2 s is 62000 ms.
  EXPECT_EQ(ParseChapterTime("00:01:02"), 62000u);
  // One hour digit is enough, and a single fraction digit means tenths: .5 gives 500 ms.
  EXPECT_EQ(ParseChapterTime("0:01:02.5"), 62500u);
  // Two fraction digits mean hundredths: .05 gives 50 ms, not 5.
  EXPECT_EQ(ParseChapterTime("00:01:02.05"), 62050u);
  // Refused: a missing hours field, minutes or seconds of 60, and an empty, four-digit or comma
  // fraction. Letters, an empty field, a one-digit minutes field and trailing text are refused
  // too. So are 9999999 hours, which in milliseconds (about 3.6 × 10^13) exceed what uint32_t
  // holds.
  for (const char* bad : {"", "1:02", "00:60:00", "00:00:60", "00:00:01.", "00:00:01.1234",
                          "00:00:01,5", "aa:00:00", ":00:00", "00:0:00", "00:00:00.5x",
                          "9999999:00:00"})
    EXPECT_FALSE(ParseChapterTime(bad)) << bad;
}

TEST(ChapterListTest, LinesBecomeChaptersEndingAtTheNextStart) {
  std::vector<TChapter> chapters;
  // The list starts with a UTF-8 byte order mark and mixes CRLF, a blank line, leading spaces, a
  // tab as separator and trailing spaces; none of these reach a time or a title. A nullopt result
  // means no problem was found.
  ASSERT_EQ(ParseChapterLines("\xEF\xBB\xBF" "00:00:00.000 Anfang\r\n\n  00:00:02.5\tMitte  \n"
                              "00:00:07.000 Schluss ü\n",
                              kAudioMs, chapters),
            std::nullopt);
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[0].StartTime, 0u);
  // Each chapter ends where the next one begins, here at 2.5 s.
  EXPECT_EQ(chapters[0].EndTime, 2500u);
  EXPECT_EQ(chapters[0].Title, u"Anfang");
  EXPECT_EQ(chapters[1].EndTime, 7000u);
  EXPECT_EQ(chapters[1].Title, u"Mitte");
  // The last chapter ends at the end of the audio given to the parser.
  EXPECT_EQ(chapters[2].EndTime, kAudioMs);
  EXPECT_EQ(chapters[2].Title, u"Schluss \u00FC");
  // Written back, every time has milliseconds and one space before its title; the blank line and
  // the byte order mark are gone.
  EXPECT_EQ(ChapterLines(chapters), "00:00:00.000 Anfang\n00:00:02.500 Mitte\n00:00:07.000 Schluss ü\n");

  // A time without a title gives an empty title. The vector is refilled, not appended to, since
  // its first entry is now this chapter rather than Anfang.
  ASSERT_EQ(ParseChapterLines("00:00:01.000\n", kAudioMs, chapters), std::nullopt);
  EXPECT_EQ(chapters.at(0).Title, u"");
  // A list of blank lines only is accepted and leaves no chapters.
  ASSERT_EQ(ParseChapterLines("\n\n", kAudioMs, chapters), std::nullopt);
  EXPECT_TRUE(chapters.empty());
}

TEST(ChapterListTest, ListsThatCannotBeChaptersAreRefusedByLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"00:00:01 A\nB\n", "line 2: no start time HH:MM:SS.mmm at the beginning"},
      {"00:00:02 A\n\n00:00:02 B\n", "line 3: the start 00:00:02.000 is not after the one before"},
      {"00:00:03 A\n00:00:01 B\n", "line 2: the start 00:00:01.000 is not after the one before"},
      {"00:00:10.449 A\n", "line 1: the start 00:00:10.449 is not before the end of the audio (00:00:10.449)"},
      {"00:00:00 \xFF\n", "the list is no valid UTF-8 text"},
  };
  for (const auto& [list, problem] : cases) {
    // A fresh vector for each case, so no result carries over to the next.
    std::vector<TChapter> chapters;
    EXPECT_EQ(ParseChapterLines(list, kAudioMs, chapters), problem) << list;
  }
}

// Each test gets its own temporary directory; Path gives a file's full name in it and Write stores
// bytes there.
class ChaptersCommandTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  void Write(const std::string& name, const std::string& bytes) const {
    test_util::WriteFile(Path(name), bytes);
  }
  test_util::TempDir dir_;
};

TEST_F(ChaptersCommandTest, ImportListShowAndRemove) {
  const std::string tag = test_util::ID3v2TitleTag("Buch", 64);
  Write("book.mp3", tag + Audio());
  // Two chapters, one with a non-ASCII title, written in the form the listing prints, so the
  // listing must give the text back unchanged.
  const std::string list = "00:00:00.000 Erster Teil\n00:00:04.200 Zweiter Teil \u0416\n";
  Write("list.txt", list);

  ToolRun run = Tool({"chapters", "--import", Path("list.txt"), Path("book.mp3")});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // A successful import prints nothing on standard error.
  EXPECT_EQ(run.err, "");
  run = Tool({"chapters", Path("book.mp3")});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.out, list);

  run = Tool({"show", "--json", Path("book.mp3")});
  const Json file = Json::parse(run.out)["files"][0];
  // Element IDs chp1 and chp2 are numbered in list order. Imported chapters carry no byte offsets,
  // so both offsets are null, and the second chapter ends at the end of the audio, 10449 ms.
  const Json expected = Json::parse(R"([
      {"element_id": "chp1", "start_ms": 0, "end_ms": 4200, "start_offset": null,
       "end_offset": null, "title": "Erster Teil"},
      {"element_id": "chp2", "start_ms": 4200, "end_ms": 10449, "start_offset": null,
       "end_offset": null, "title": "Zweiter Teil Ж"}])");
  EXPECT_EQ(file["chapters"], expected);
  // Only chapters are added; the title frame stays.
  EXPECT_EQ(file["fields"]["title"], "Buch");  // the other frames stay
  run = Tool({"show", Path("book.mp3")});
  // The text report shows the chapter count, then each chapter's start, end and quoted title.
  EXPECT_NE(run.out.find("  Chapters: 2\n    00:00:00.000 - 00:00:04.200  \"Erster Teil\"\n"
                         "    00:00:04.200 - 00:00:10.449  \"Zweiter Teil Ж\"\n"),
            std::string::npos)
      << run.out;

  run = Tool({"chapters", "--remove", Path("book.mp3")});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // After removal the listing is empty.
  EXPECT_EQ(Tool({"chapters", Path("book.mp3")}).out, "");
  run = Tool({"show", "--json", Path("book.mp3")});
  const Json after = Json::parse(run.out)["files"][0];
  EXPECT_EQ(after["chapters"], Json::array());
  // One frame is left, the title; no chapter frame stays behind.
  EXPECT_EQ(after["id3v2"]["frames"].size(), 1u);
  EXPECT_EQ(after["fields"]["title"], "Buch");
}

TEST_F(ChaptersCommandTest, ImportIntoAFileWithoutTagAndDryRun) {
  Write("plain.mp3", Audio());
  Write("list.txt", "00:00:00 Eins\n00:00:05 Zwei\n");
  // A dry run prints the planned changes, among them a new table frame marked "+", and leaves the
  // file byte for byte.
  ToolRun run = Tool({"chapters", "--import", Path("list.txt"), "--dry-run", Path("plain.mp3")});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_NE(run.out.find("+ ID3v2 CTOC"), std::string::npos) << run.out;
  EXPECT_EQ(test_util::ReadFile(Path("plain.mp3")), Audio());

  run = Tool({"chapters", "--import", Path("list.txt"), Path("plain.mp3")});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // Times written without a fraction in the list come back with ".000".
  EXPECT_EQ(Tool({"chapters", Path("plain.mp3")}).out, "00:00:00.000 Eins\n00:00:05.000 Zwei\n");
  const Json file = Json::parse(Tool({"show", "--json", Path("plain.mp3")}).out)["files"][0];
  // A file without a tag gets an ID3v2.3 tag.
  EXPECT_EQ(file["id3v2"]["version"], "2.3.0");
  // Removing chapters from a file without any writes nothing.
  const std::string plain = Audio();
  Write("other.mp3", plain);
  // Removing from a file with no tag and no chapters succeeds and changes no byte.
  run = Tool({"chapters", "--remove", Path("other.mp3")});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(test_util::ReadFile(Path("other.mp3")), plain);
}

TEST_F(ChaptersCommandTest, AnID3v22TagIsConvertedForChaptersAndSaysSo) {
  // An ID3v2.2 tag with a title and a year in its three-letter frames. Each body starts with text
  // encoding 0, and 32 bytes of padding follow.
  const std::string tag = ToString(test_util::ID3v2TagBuilder(2)
                                       .Frame("TT2", std::string("\x00" "Alt", 4))
                                       .Frame("TYE", std::string("\x00" "1999", 5))
                                       .Padding(32)
                                       .Build());
  Write("old.mp3", tag + Audio());
  Write("list.txt", "00:00:00.000 Eins\n");
  const ToolRun run = Tool({"chapters", "--import", Path("list.txt"), Path("old.mp3")});
  ASSERT_EQ(run.status, kExitSuccess) << run.err;
  // The conversion is reported on standard error with the file's name, although the command
  // succeeds.
  EXPECT_EQ(run.err, "tonleim-tag: " + Path("old.mp3") +
                         ": the ID3v2.2 tag was converted to ID3v2.3, since ID3v2.2 has no chapter frames\n");
  const Json file = Json::parse(Tool({"show", "--json", Path("old.mp3")}).out)["files"][0];
  EXPECT_EQ(file["id3v2"]["version"], "2.3.0");
  // The title and year come over from the TT2 and TYE frames into the converted tag.
  EXPECT_EQ(file["fields"]["title"], "Alt");
  EXPECT_EQ(file["fields"]["year"], "1999");
  EXPECT_EQ(file["chapters"].size(), 1u);
}

TEST_F(ChaptersCommandTest, RefusedCommandsLeaveTheFileAsItWas) {
  const std::string original = test_util::ID3v2TitleTag("Buch", 64) + Audio();
  Write("book.mp3", original);
  Write("late.txt", "00:00:00 A\n00:00:11 B\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // how the error line begins
  };
  // late.txt is refused because 11 s lies past the audio's 10.449 s. A list that cannot be read
  // and a list that is the MP3 itself fail as well. --import with --remove, two files, --dry-run
  // alone and no file at all are usage errors.
  const std::vector<Case> cases = {
      {{"chapters", "--import", Path("late.txt"), Path("book.mp3")}, kExitFailure,
       "tonleim-tag: " + Path("book.mp3") + ": the chapter list, line 2: the start 00:00:11.000 is "
       "not before the end of the audio (00:00:10.449); the file was not changed\n"},
      {{"chapters", "--import", Path("missing.txt"), Path("book.mp3")}, kExitFailure,
       "tonleim-tag: " + Path("missing.txt") + ": cannot be read: "},
      {{"chapters", "--import", Path("book.mp3"), Path("book.mp3")}, kExitFailure, ""},
      {{"chapters", "--import", Path("late.txt"), "--remove", Path("book.mp3")}, kExitUsage, ""},
      {{"chapters", Path("book.mp3"), Path("book.mp3")}, kExitUsage, ""},
      {{"chapters", "--dry-run", Path("book.mp3")}, kExitUsage, ""},
      {{"chapters"}, kExitUsage, ""},
  };
  for (const Case& one : cases) {
    const ToolRun run = Tool(one.arguments);
    EXPECT_EQ(run.status, one.status) << one.arguments.back() << run.err;
    // The start of the line: the system's reason is in its own words.
    if (!one.err.empty()) {
      // Only the start is compared, because the rest of the line holds the system's own words for
      // the reason.
      EXPECT_EQ(run.err.substr(0, one.err.size()), one.err);
    }
    // Every case, including those that fail before reaching the file, must leave book.mp3 as it
    // was.
    EXPECT_EQ(test_util::ReadFile(Path("book.mp3")), original);
  }
}

}  // namespace
}  // namespace tagtool
