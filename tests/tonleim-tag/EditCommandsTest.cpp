// tonleim-tag set, remove and extract-picture: the checks made before a file
// is touched, and that a refused or failed command leaves it byte for byte.
#include "tonleim-tag/EditCommands.h"

#include <gtest/gtest.h>

#include <tuple>

#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

using namespace tagwerk;

namespace tagtool {
namespace {

// 40 frames of the test's CBR frame: enough audio for the tool to find MPEG frames behind a tag.
std::string Audio() {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 40);
}

// A title tag built by the test helper with 64 as its second argument; most tests here start from
// it.
std::string TitleTag(const std::string& title) {
  return test_util::ID3v2TitleTag(title, 64);
}

TEST(EditCommandsTest, ImageTypesByTheirFirstBytes) {
  // JPEG is known by FF D8 FF, PNG only by its whole eight-byte signature, and GIF by GIF87a or
  // GIF89a. Anything else gives an empty type, a shortened PNG signature and empty input included.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
      {std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
      {"GIF89a...", "image/gif"},
      {"GIF87a", "image/gif"},
      {"GIF88a", ""},
      {std::string("\x89PNG", 4), ""},
      {"hello", ""},
      {"", ""},
  };
  for (const auto& [bytes, mime] : cases) EXPECT_EQ(ImageMimeType(bytes), mime) << bytes;
}

TEST(EditCommandsTest, ValuesTheToolAccepts) {
  // An empty year is valid, since an empty value clears the field. Otherwise up to four digits are
  // taken with a value of at least 1, so "0999" passes while "0" and "0000" do not. Signs, spaces,
  // letters and dashed dates are refused.
  for (const char* year : {"", "1", "0999", "2024", "9999"}) EXPECT_TRUE(ValidYear(year)) << year;
  for (const char* year : {"0", "0000", "10000", "20x4", "-5", " 2024", "2024-05-01"})
    EXPECT_FALSE(ValidYear(year)) << year;
  // A track is a number or number/number. Either side empty, a second slash, a sign or letters are
  // refused, and so is the ten-digit number.
  for (const char* track : {"", "1", "07", "3/12"}) EXPECT_TRUE(ValidTrack(track)) << track;
  for (const char* track : {"a", "3/", "/12", "1/2/3", "-1", "1234567890"})
    EXPECT_FALSE(ValidTrack(track)) << track;
  // Picture types run from 0 to 20 and come back as numbers. "21", empty text, letters, a sign and
  // leading zeros as in "003" give nothing.
  EXPECT_EQ(PictureType("0"), 0);
  EXPECT_EQ(PictureType("20"), 20);
  for (const char* type : {"21", "", "x", "-1", "003"}) EXPECT_FALSE(PictureType(type)) << type;
}

TEST(EditCommandsTest, RefusedCommandsLeaveTheFileAsItWas) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  const std::string original = TitleTag("Alt") + Audio() + test_util::ID3v1Tag("Alt");
  test_util::WriteFile(path, original);
  const std::string text = dir.Path("note.txt");
  test_util::WriteFile(text, "not an image");
  // A JPEG from its start marker to its end marker FF D9; the file written from it keeps only the
  // first 60 bytes, so the end marker is missing.
  const std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(100, 'j') + "\xFF\xD9";
  const std::string cutJpeg = dir.Path("cut.jpg");
  test_util::WriteFile(cutJpeg, jpeg.substr(0, 60));
  const std::string frameless = dir.Path("frameless.mp3");
  // A tag followed by 5000 bytes of 'x' and no MPEG frame.
  test_util::WriteFile(frameless, TitleTag("Ohne Audio") + std::string(5000, 'x'));
  const std::string unsupported = dir.Path("v5.mp3");
  // A ten-byte ID3 header with major version 5 and zero flags and size, in front of valid audio.
  test_util::WriteFile(unsupported, std::string("ID3\x05\x00\x00\x00\x00\x00\x00", 10) + Audio());

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Usage errors end with this pointer to the command's help; failures about a file have none.
  const std::string see = " (see 'tonleim-tag set --help')\n";
  // Usage errors (kExitUsage) come from the arguments alone, while failures (kExitFailure) name
  // the file that caused them. A year of 12345 and a month of 13 are refused as dates. A value
  // that is not UTF-8, such as the Latin-1 byte for é, is refused, and --frame takes only text and
  // URL frames with an upper-case ID.
  const std::vector<Case> cases = {
      {{"set", path}, kExitUsage, "tonleim-tag set: nothing to set" + see},
      {{"set", "--title", "T"}, kExitUsage, "tonleim-tag set: no file given" + see},
      {{"set", path, "--year", "12345"}, kExitUsage,
       "tonleim-tag set: '12345' is no date from year 1 to 9999 (YYYY, YYYY-MM-DD or "
       "YYYY-MM-DDTHH:MM)" + see},
      {{"set", path, "--year", "2024-13-01"}, kExitUsage,
       "tonleim-tag set: '2024-13-01' is no date from year 1 to 9999 (YYYY, YYYY-MM-DD or "
       "YYYY-MM-DDTHH:MM)" + see},
      {{"set", path, "--title", "--artist", "A"}, kExitUsage,
       "tonleim-tag set: option '--title' needs a value" + see},
      {{"set", path, "--title", "caf\xE9"}, kExitUsage,
       "tonleim-tag set: the value of --title is no valid UTF-8 text" + see},
      {{"set", path, "--genre", "200"}, kExitUsage, "tonleim-tag set: '200' is no genre number" + see},
      {{"set", path, "--frame", "TXXX=a"}, kExitUsage,
       "tonleim-tag set: --frame sets text and URL frames; TXXX has its own option (--txxx, "
       "--wxxx, --comment, --lyrics, --picture)" + see},
      {{"set", path, "--frame", "tit2=a"}, kExitUsage, "tonleim-tag set: 'tit2' is no frame ID" + see},
      {{"set", path, "--to-v2.3", "--to-v2.4"}, kExitUsage,
       "tonleim-tag set: --to-v2.3 and --to-v2.4 exclude each other" + see},
      {{"set", path, "--track", "drei"}, kExitUsage,
       "tonleim-tag set: 'drei' is no track number" + see},
      {{"set", path, "--title", "T", "--v1", "--v2"}, kExitUsage,
       "tonleim-tag set: --v1, --v2 and --both exclude each other" + see},
      {{"set", path, "--picture-type", "3", "--title", "T"}, kExitUsage,
       "tonleim-tag set: --picture-type needs --picture" + see},
      {{"set", path, "--picture", text, "--picture-type", "21"}, kExitUsage,
       "tonleim-tag set: '21' is no picture type from 0 to 20" + see},
      {{"set", path, "--picture", text, "--v1"}, kExitUsage,
       "tonleim-tag set: --v1 writes no ID3v2 tag, which these options change" + see},
      {{"set", path, "--picture", jpeg.substr(0, 0) + cutJpeg}, kExitFailure,
       "tonleim-tag: " + cutJpeg + ": the jpeg image is cut short\n"},
      {{"extract-picture", path, path}, kExitFailure,
       "tonleim-tag: " + path + ": is the MP3 file itself; give another name for the picture\n"},
      {{"set", path, "--picture", text}, kExitFailure,
       "tonleim-tag: " + text + ": not a JPEG, PNG or GIF image\n"},
      {{"set", path, "--picture", dir.Path("none.png")}, kExitFailure,
       "tonleim-tag: " + dir.Path("none.png") + ": cannot be read: No such file or directory\n"},
      {{"remove", path, "--v1", "--both"}, kExitUsage,
       "tonleim-tag remove: --v1, --v2 and --both exclude each other (see 'tonleim-tag remove "
       "--help')\n"},
      {{"extract-picture", path}, kExitUsage,
       "tonleim-tag extract-picture: needs FILE and OUT (see 'tonleim-tag extract-picture "
       "--help')\n"},
  };
  // Each case also checks that song.mp3 is unchanged, whichever file the case names.
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(test_util::ReadFile(path), original) << c.err;
  }

  const std::string frameless_before = test_util::ReadFile(frameless);
  // A file with a tag but no MPEG frame is refused before anything is written.
  const ToolRun noAudio = Tool({"set", frameless, "--title", "T"});
  EXPECT_EQ(noAudio.status, kExitFailure);
  EXPECT_EQ(noAudio.err,
            "tonleim-tag: " + frameless + ": no MPEG audio found; the file was not changed\n");
  EXPECT_EQ(test_util::ReadFile(frameless), frameless_before);

  const std::string unsupported_before = test_util::ReadFile(unsupported);
  // Both set and remove refuse a tag of an unsupported version; set is given a title so that it
  // has something to do.
  for (const std::string command : {"set", "remove"}) {
    std::vector<std::string> arguments = {command, unsupported};
    if (command == "set") arguments.insert(arguments.end(), {"--title", "T"});
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, kExitFailure) << command;
    EXPECT_EQ(run.err, "tonleim-tag: " + unsupported +
                           ": ID3v2 tag of an unsupported version; the file was not changed\n")
        << command;
    EXPECT_EQ(test_util::ReadFile(unsupported), unsupported_before) << command;
  }
}

Json Shown(const std::string& path) {
  const ToolRun run = Tool({"show", "--json", path});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  // The first entry of "files" from show --json; a failed run is recorded, but parsing goes on.
  return Json::parse(run.out)["files"][0];
}

TEST(EditCommandsTest, SetWritesTheTagsTheFileHasOrBothAndShowReadsThemBack) {
  test_util::TempDir dir;
  const std::string audio = Audio();
  struct Case {
    std::string name;
    std::string before;
    std::vector<std::string> mode;
    bool v1;
    bool v2;
  };
  // Without --v1 or --v2, set writes the tags the file already has, or both when it has none. --v2
  // on a file with only ID3v1 adds an ID3v2 tag and keeps the ID3v1 one, while --v1 on a bare file
  // writes only ID3v1.
  const std::vector<Case> cases = {
      {"none.mp3", audio, {}, true, true},
      {"v2.mp3", TitleTag("Alt") + audio, {}, false, true},
      {"v1.mp3", audio + test_util::ID3v1Tag("Alt"), {}, true, false},
      {"v1-to-v2.mp3", audio + test_util::ID3v1Tag("Alt"), {"--v2"}, true, true},
      {"none-v1.mp3", audio, {"--v1"}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(c.name);
    test_util::WriteFile(path, c.before);
    std::vector<std::string> arguments = {"set", path, "--title", "Neu", "--year", "2001",
                                          "--track", "7", "--genre", "Rock"};
    arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
    const ToolRun run = Tool(arguments);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    // A successful set prints nothing.
    EXPECT_EQ(run.out + run.err, "");
    const Json file = Shown(path);
    EXPECT_EQ(file["id3v1"]["exists"], c.v1);
    EXPECT_EQ(file["id3v2"]["exists"], c.v2);
    EXPECT_EQ(file["fields"]["title"], "Neu");
    EXPECT_EQ(file["fields"]["year"], "2001");
    EXPECT_EQ(file["fields"]["track"], "7");
    EXPECT_EQ(file["fields"]["genre"], "Rock");
    // The ID3v1 record is checked only where set wrote it without a mode; its track is a number,
    // not text.
    if (c.v1 && c.mode.empty()) {
      EXPECT_EQ(file["id3v1"]["title"], "Neu");
      EXPECT_EQ(file["id3v1"]["track"], 7);
    }
    // The first MPEG header sits right after the ID3v2 tag: at the tag's size, or at 0 when there
    // is no tag and value() falls back to 0.
    EXPECT_EQ(file["mpeg"]["first_header_position"], file["id3v2"].value("size", 0));
  }
}

TEST(EditCommandsTest, AnEmptyValueRemovesTheField) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  test_util::WriteFile(path, TitleTag("Alt") + Audio());
  ASSERT_EQ(Tool({"set", path, "--artist", "A"}).status, kExitSuccess);
  // "--title=" gives an empty value, which removes TIT2 and leaves TPE1 as the only frame.
  ASSERT_EQ(Tool({"set", path, "--title="}).status, kExitSuccess);
  const Json frames = Shown(path)["id3v2"]["frames"];
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]["id"], "TPE1");
}

TEST(EditCommandsTest, AShortYearIsWrittenInFourDigits) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  test_util::WriteFile(path, Audio());
  // A two-digit year is padded, so 99 is stored as 0099 in both tags.
  ASSERT_EQ(Tool({"set", path, "--year", "99"}).status, kExitSuccess);
  const Json file = Shown(path);
  EXPECT_EQ(file["fields"]["year"], "0099");
  EXPECT_EQ(file["id3v1"]["year"], "0099");
}

TEST(EditCommandsTest, AnID3v1YearShorterThanFourBytesShowsWithoutItsZeroBytes) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  std::string record = test_util::ID3v1Tag("T");
  // The ID3v1 year is the four bytes at offset 93, after "TAG" and three 30-byte fields; here it
  // is "99" followed by two zero bytes.
  record.replace(93, 4, std::string("99\0\0", 4));  // the year field
  test_util::WriteFile(path, Audio() + record);
  // The zero bytes are dropped when the year is shown.
  EXPECT_EQ(Shown(path)["id3v1"]["year"], "99");
}

TEST(EditCommandsTest, RemoveTakesTheChosenTags) {
  test_util::TempDir dir;
  const std::string audio = Audio();
  const std::string both = TitleTag("Alt") + audio + test_util::ID3v1Tag("Alt");
  // Each mode removes only its own tags: --v1 keeps ID3v2, --v2 keeps ID3v1, and --both keeps
  // neither.
  const std::vector<std::tuple<std::string, bool, bool>> cases = {
      {"--v1", false, true}, {"--v2", true, false}, {"--both", false, false}};
  for (const auto& [mode, v1, v2] : cases) {
    const std::string path = dir.Path("song" + mode + ".mp3");
    test_util::WriteFile(path, both);
    const ToolRun run = Tool({"remove", path, mode});
    EXPECT_EQ(run.status, kExitSuccess) << mode << run.err;
    const Json file = Shown(path);
    EXPECT_EQ(file["id3v1"]["exists"], v1) << mode;
    EXPECT_EQ(file["id3v2"]["exists"], v2) << mode;
  }
  const std::string bare = dir.Path("bare.mp3");
  test_util::WriteFile(bare, audio);
  // remove with no mode on a file without any tag succeeds and leaves the file byte for byte.
  EXPECT_EQ(Tool({"remove", bare}).status, kExitSuccess);
  EXPECT_EQ(test_util::ReadFile(bare), audio);
}

TEST(EditCommandsTest, ExtractPictureWritesThePictureDataOnly) {
  test_util::TempDir dir;
  const std::string path = dir.Path("cover.mp3");
  const std::string data = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(300, '\x01');
  // The APIC body: text encoding 0, "image/png" ended by a zero byte, picture type 3 and an empty
  // description ended by a zero byte. That makes 13 bytes in all, followed by the picture data.
  const std::string body = std::string("\x00image/png\x00\x03\x00", 13) + data;
  test_util::WriteFile(path, test_util::ToString(test_util::ID3v2TagBuilder(3)
                                                     .Frame("TIT2", std::string("\x00T", 2))
                                                     .Frame("APIC", body)
                                                     .Build()) +
                                 Audio());
  const ToolRun toFile = Tool({"extract-picture", path, dir.Path("out.png")});
  EXPECT_EQ(toFile.status, kExitSuccess) << toFile.err;
  // Only the data after the 13 header bytes goes into the output file.
  EXPECT_EQ(test_util::ReadFile(dir.Path("out.png")), data);

  // "-" as the output name sends the data to standard output.
  const ToolRun toStdout = Tool({"extract-picture", path, "-"});
  EXPECT_EQ(toStdout.status, kExitSuccess);
  EXPECT_EQ(toStdout.out, data);

  const std::string bare = dir.Path("bare.mp3");
  test_util::WriteFile(bare, TitleTag("T") + Audio());
  const ToolRun none = Tool({"extract-picture", bare, dir.Path("none.png")});
  EXPECT_EQ(none.status, kExitFailure);
  EXPECT_EQ(none.err, "tonleim-tag: " + bare + ": no picture\n");
  // With no picture, no bytes are found under the output name.
  EXPECT_FALSE(test_util::ReadFile(dir.Path("none.png")).size());
}

}  // namespace
}  // namespace tagtool

namespace tagtool {
namespace {

// Byte 125 set to zero and byte 126 holding the track make the record ID3v1.1; the track is stored
// as a single byte.
std::string TrackRecord(int track) {
  std::string record = test_util::ID3v1Tag("Alt");
  record[125] = '\0';
  record[126] = static_cast<char>(track);
  return record;
}

TEST(EditCommandsTest, ID3v1KeepsWhatItCanHold) {
  test_util::TempDir dir;
  // A track "7/9" keeps 7 in an ID3v1.1 record.
  const std::string v11 = dir.Path("v11.mp3");
  test_util::WriteFile(v11, Audio() + TrackRecord(3));
  // Only the number before the slash fits: 7 of "7/9" is kept and the total 9 is lost.
  ASSERT_EQ(Tool({"set", "--track", "7/9", v11}).status, kExitSuccess);
  Json file = Shown(v11);
  EXPECT_EQ(file["id3v1"]["version"], "1.1");
  EXPECT_EQ(file["id3v1"]["track"], 7);
  // A new record has no genre (255), not genre 0, "Blues".
  const std::string fresh = dir.Path("fresh.mp3");
  test_util::WriteFile(fresh, Audio());
  ASSERT_EQ(Tool({"set", "--title", "T", fresh}).status, kExitSuccess);
  const std::string bytes = test_util::ReadFile(fresh);
  // The last byte of the new record, its genre, is 255, and show reports no genre.
  EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 255);
  EXPECT_TRUE(Shown(fresh)["fields"]["genre"].is_null());
  // A genre number is stored as its name.
  ASSERT_EQ(Tool({"set", "--genre", "(17)", fresh}).status, kExitSuccess);
  file = Shown(fresh);
  EXPECT_EQ(file["id3v1"]["genre"], "Rock");
  EXPECT_EQ(file["id3v2"]["frames"][1]["content"]["text"], Json::array({"Rock"}));
}

TEST(EditCommandsTest, PicturesAreAddedReplacedAndRemoved) {
  test_util::TempDir dir;
  const std::string path = dir.Path("song.mp3");
  test_util::WriteFile(path, TitleTag("T") + Audio());
  const std::string png = dir.Path("a.png");
  test_util::WriteFile(png, std::string("\x89PNG\r\n\x1A\n", 8) + "body" +
                                std::string("IEND\xAE\x42\x60\x82", 8));
  // Collects the picture type and description of each APIC frame, in the order show lists them.
  auto pictures = [&] {
    std::vector<std::pair<int, std::string>> list;
    const Json file = Shown(path);
    for (const auto& frame : file["id3v2"]["frames"])
      if (frame["id"] == "APIC")
        list.emplace_back(frame["content"]["picture_type"], frame["content"]["description"]);
    return list;
  };
  using List = std::vector<std::pair<int, std::string>>;
  // Without further options a picture gets type 3 and an empty description.
  ASSERT_EQ(Tool({"set", "--picture", png, path}).status, kExitSuccess);
  ASSERT_EQ(Tool({"set", "--picture", png, "--picture-type", "4", "--picture-description", "Back",
                  path}).status, kExitSuccess);
  EXPECT_EQ(pictures(), (List{{3, ""}, {4, "Back"}}));
  // The same description replaces; types 1 and 2 occur once.
  ASSERT_EQ(Tool({"set", "--picture", png, "--picture-type", "5", path}).status, kExitSuccess);
  ASSERT_EQ(Tool({"set", "--picture", png, "--picture-type", "1", "--picture-description", "i1", path}).status, kExitSuccess);
  ASSERT_EQ(Tool({"set", "--picture", png, "--picture-type", "1", "--picture-description", "i2", path}).status, kExitSuccess);
  EXPECT_EQ(pictures(), (List{{5, ""}, {4, "Back"}, {1, "i2"}}));
  // --remove-picture takes a type and removes the picture of that type.
  ASSERT_EQ(Tool({"set", "--remove-picture", "4", path}).status, kExitSuccess);
  EXPECT_EQ(pictures(), (List{{5, ""}, {1, "i2"}}));
  // An empty --picture value removes every picture.
  ASSERT_EQ(Tool({"set", "--picture", "", path}).status, kExitSuccess);
  EXPECT_EQ(pictures(), List{});
}

TEST(EditCommandsTest, ManyFilesOneFailingAndADryRun) {
  test_util::TempDir dir;
  const std::string a = dir.Path("a.mp3"), b = dir.Path("b.mp3"), missing = dir.Path("m.mp3");
  test_util::WriteFile(a, TitleTag("A") + Audio());
  test_util::WriteFile(b, TitleTag("B") + Audio());
  const std::string before = test_util::ReadFile(a);

  const ToolRun dry = Tool({"set", "--dry-run", "--title", "Neu", a});
  EXPECT_EQ(dry.status, kExitSuccess);
  // The dry run prints each frame to go with "-" and each frame to come with "+", its content as
  // JSON, and writes nothing.
  EXPECT_EQ(dry.out, a + ":\n  - ID3v2 TIT2 {\"encoding\":0,\"text\":[\"A\"]}\n"
                         "  + ID3v2 TIT2 {\"encoding\":0,\"text\":[\"Neu\"]}\n");
  EXPECT_EQ(test_util::ReadFile(a), before);

  // A missing file among several is reported and makes the exit status a failure, but the files
  // before and after it are still changed.
  const ToolRun run = Tool({"set", "--album", "X", a, missing, b});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, "tonleim-tag: " + missing + ": no such file\n");
  EXPECT_EQ(Shown(a)["fields"]["album"], "X");
  EXPECT_EQ(Shown(b)["fields"]["album"], "X");

  const ToolRun folder = Tool({"remove", dir.Root()});
  EXPECT_EQ(folder.status, kExitFailure);
  // A directory is refused unless -r is given; with -r, every file in it loses its ID3v2 tag.
  EXPECT_EQ(folder.err, "tonleim-tag: " + dir.Root() + ": is a directory (-r works through folders)\n");
  EXPECT_EQ(Tool({"remove", "-r", "--v2", dir.Root()}).status, kExitSuccess);
  EXPECT_FALSE(Shown(a)["id3v2"]["exists"]);
  EXPECT_FALSE(Shown(b)["id3v2"]["exists"]);
}

TEST(EditCommandsTest, FromJsonTakesOneFilesDocument) {
  test_util::TempDir dir;
  const std::string source = dir.Path("s.mp3"), target = dir.Path("t.mp3");
  // A TIT2 in encoding 3 (UTF-8) holding two strings split by a zero byte, 10 bytes in all, and a
  // frame XYZW with the bytes "opaque".
  test_util::WriteFile(source, test_util::ToString(test_util::ID3v2TagBuilder(4)
                                   .Frame("TIT2", std::string("\x03" "Eins\x00Zwei", 10))
                                   .Frame("XYZW", "opaque")
                                   .Build()) + Audio());
  test_util::WriteFile(target, TitleTag("Alt") + Audio() + test_util::ID3v1Tag("Alt"));
  const std::string document = dir.Path("doc.json");
  test_util::WriteFile(document, Tool({"show", "--json", source}).out);
  // --from-json takes over the frames, XYZW included, and the version 2.4.0 from the document. The
  // target's ID3v1 tag goes because the source has none.
  ASSERT_EQ(Tool({"set", "--from-json", document, target}).status, kExitSuccess);
  const Json copied = Shown(target), original = Shown(source);
  EXPECT_EQ(copied["id3v2"]["frames"], original["id3v2"]["frames"]);
  EXPECT_EQ(copied["id3v2"]["version"], "2.4.0");
  EXPECT_FALSE(copied["id3v1"]["exists"]);

  // A document of two files is refused, and --from-json together with a field option is a usage
  // error.
  test_util::WriteFile(document, Tool({"show", "--json", source, target}).out);
  const ToolRun two = Tool({"set", "--from-json", document, target});
  EXPECT_EQ(two.status, kExitFailure);
  EXPECT_EQ(two.err, "tonleim-tag: " + document + ": holds 2 files; give the document of exactly one\n");
  const ToolRun mixed = Tool({"set", "--from-json", document, "--title", "x", target});
  EXPECT_EQ(mixed.status, kExitUsage);
}

// An ID3v1.1 record: title "Quelle", comment "Notiz", track 4, genre 13.
std::string ID3v11Tag() {
  // 128 bytes: "TAG" and 125 zeros. The title starts at offset 3 and the comment at 97, after
  // title, artist, album and year (3 + 30 + 30 + 30 + 4). Byte 125 stays zero, so byte 126 is the
  // track and byte 127 the genre.
  std::string tag = "TAG" + std::string(125, '\0');
  tag.replace(3, 6, "Quelle");
  tag.replace(97, 5, "Notiz");
  tag[126] = 4;
  tag[127] = 13;
  return tag;
}

TEST(EditCommandsTest, CopyAndFromJsonKeepTheID3v11TrackNumber) {
  test_util::TempDir dir;
  const std::string source = dir.Path("s.mp3"), document = dir.Path("doc.json");
  test_util::WriteFile(source, Audio() + ID3v11Tag());
  test_util::WriteFile(document, Tool({"show", "--json", source}).out);
  const Json original = Shown(source);
  ASSERT_EQ(original["id3v1"]["track"], 4);
  // Both ways of copying are tried on a target that holds another ID3v1 record.
  const std::vector<std::vector<std::string>> runs = {{"copy", source}, {"set", "--from-json", document}};
  for (std::vector<std::string> arguments : runs) {
    const std::string target = dir.Path(arguments.front() + ".mp3");
    test_util::WriteFile(target, Audio() + test_util::ID3v1Tag("Alt"));
    arguments.push_back(target);
    ASSERT_EQ(Tool(arguments).status, kExitSuccess) << arguments.front();
    EXPECT_EQ(Shown(target)["id3v1"], original["id3v1"]) << arguments.front();
    // The target's last 128 bytes must equal the source's record byte for byte, so the track
    // number in byte 126 survives.
    EXPECT_EQ(test_util::ReadFile(target).substr(test_util::ReadFile(target).size() - 128), ID3v11Tag())
        << arguments.front();
  }
}

}  // namespace
}  // namespace tagtool

#ifndef _WIN32
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"

namespace tagtool {
namespace {

// The system's reason comes with the message: here another program's lock.
TEST(EditCommandsTest, AFileAnotherProgramLockedIsNamedSo) {
  test_util::TempDir dir;
  const std::string path = dir.Path("locked.mp3");
  test_util::WriteFile(path, TitleTag("Alt") + Audio());
  const std::string before = test_util::ReadFile(path);
  // Opens the file for reading and writing with exclusive sharing, so the tool meets a lock held
  // by this process.
  const auto lock = tagwerk::platform::OpenFile(tagwerk::platform::Utf8ToU16(path),
                                                tagwerk::platform::Access::ReadWrite,
                                                tagwerk::platform::Sharing::Exclusive);
  ASSERT_GE(lock.fd, 0);
  const ToolRun run = Tool({"set", "--title", "Neu", path});
  // Closed only after the tool has run, so the lock is held for the whole run.
  tagwerk::platform::CloseFile(lock.fd);
  EXPECT_EQ(run.status, kExitFailure);
  // The message gives the system's reason, and the file must still be unchanged.
  EXPECT_NE(run.err.find("another program has it open and locked"), std::string::npos) << run.err;
  EXPECT_EQ(test_util::ReadFile(path), before);
}

}  // namespace
}  // namespace tagtool
#endif
