// tonleim-tag show, driven in process on files built from the fixture
// builders: the JSON report of every frame kind, the readable form, and
// what happens with files that cannot be read.
#include <gtest/gtest.h>

#include <tuple>

#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/Json.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/TagTool.h"

using namespace tagwerk;

namespace tagtool {
namespace {

using test_util::ToBytes;
using test_util::ToString;

std::string Audio() {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 40);
}

// One frame of every kind the tool decodes, in an ID3v2.3 tag.
std::string EveryKindTag() {
  using std::string;
  // The frame order here is the order the JSON report must list them in: ten frames, then 16 bytes
  // of padding.
  return ToString(
      test_util::ID3v2TagBuilder(3)
          .Frame("TIT2", string("\x00 Titel \x00", 9))
          .Frame("TXXX", string("\x00MOOD\x00ruhig", 11))
          .Frame("COMM", string("\x00" "deuNotiz\x00Text", 15))
          .Frame("USLT", string("\x01" "eng\xFF\xFE" "A\x00\x00\x00\xFF\xFE" "B\x00", 14))
          .Frame("WOAR", "https://a.example/")
          .Frame("WXXX", string("\x00Home\x00https://h.example/", 24))
          .Frame("APIC", string("\x00image/png\x00\x03" "Cover\x00" "PNGDATA", 25))
          .Frame("POPM", string("me@example.org\x00\xC4\x00\x00\x01\x00", 20))
          .Frame("PRIV", string("owner\x00\x01\x02\x03", 9))
          .Frame("MCDI", "cd id")
          .Padding(16)
          .Build());
}

// Checks success and an empty standard error for every caller, then returns the whole parsed
// document; callers pick ["files"][0] themselves.
Json ShowJson(const std::string& path) {
  const ToolRun run = Tool({"show", "--json", path});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  EXPECT_EQ(run.err, "");
  return Json::parse(run.out);
}

TEST(ShowCommandTest, JsonDecodesEveryFrameKind) {
  test_util::TempDir dir;
  const std::string path = dir.Path("every.mp3");
  test_util::WriteFile(path, EveryKindTag() + Audio());
  const Json file = ShowJson(path)["files"][0];

  const Json& frames = file["id3v2"]["frames"];
  ASSERT_EQ(frames.size(), 10u);
  struct Expected {
    const char* id;
    const char* kind;
    Json content;
  };
  // Text as stored: the spaces stay, the terminating zero byte goes.
  const std::vector<Expected> expected = {
      {"TIT2", "text", {{"encoding", 0}, {"text", {" Titel "}}}},
      {"TXXX", "user_text", {{"encoding", 0}, {"description", "MOOD"}, {"value", {"ruhig"}}}},
      {"COMM", "comment",
       {{"encoding", 0}, {"language", "deu"}, {"description", "Notiz"}, {"text", "Text"}}},
      {"USLT", "lyrics",
       {{"encoding", 1}, {"language", "eng"}, {"description", "A"}, {"text", "B"}}},
      {"WOAR", "url", {{"url", "https://a.example/"}}},
      {"WXXX", "user_url",
       {{"encoding", 0}, {"description", "Home"}, {"url", "https://h.example/"}}},
      {"APIC", "picture",
       {{"encoding", 0}, {"mime", "image/png"}, {"picture_type", 3}, {"description", "Cover"},
        {"size", 7}, {"data_base64", "UE5HREFUQQ=="}}},
      {"POPM", "popularimeter", {{"email", "me@example.org"}, {"rating", 196}, {"counter", 256}}},
      {"PRIV", "private", {{"owner", "owner"}, {"size", 3}, {"data_hex", "010203"}}},
      {"MCDI", "binary", {{"hex", "6364206964"}}},
  };
  // Each content is compared as a whole object, so an extra or renamed key fails, and every frame
  // must report an empty flags list.
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(frames[i]["id"], expected[i].id);
    EXPECT_EQ(frames[i]["kind"], expected[i].kind);
    EXPECT_EQ(frames[i]["content"], expected[i].content);
    EXPECT_EQ(frames[i]["flags"], Json::array());
  }
  // data_size is the stored body length, 9 bytes for this TIT2 body, counting the zero byte that
  // the decoded text drops.
  EXPECT_EQ(frames[0]["data_size"], 9);
  EXPECT_EQ(file["id3v2"]["version"], "2.3.0");
  EXPECT_EQ(file["id3v2"]["padding"], 16);
  EXPECT_EQ(file["id3v2"]["status"], "ok");
  // A file without an ID3v1 tag gets the exists key alone, with no empty fields beside it.
  EXPECT_EQ(file["id3v1"], (Json{{"exists", false}}));
}

TEST(ShowCommandTest, JsonReportsAudioAndTheID3v1Tag) {
  test_util::TempDir dir;
  const std::string path = dir.Path("v1.mp3");
  const std::string audio = Audio();
  test_util::WriteFile(path, audio + test_util::ID3v1Tag("Nur v1"));
  const Json file = ShowJson(path)["files"][0];

  // The 128 added bytes are the ID3v1 tag, and the reported size includes them.
  EXPECT_EQ(file["size"], audio.size() + 128);
  EXPECT_EQ(file["id3v1"]["exists"], true);
  EXPECT_EQ(file["id3v1"]["title"], "Nur v1");
  EXPECT_EQ(file["id3v2"], (Json{{"exists", false}, {"status", "none"}}));
  const Json& mpeg = file["mpeg"];
  EXPECT_EQ(mpeg["valid"], true);
  EXPECT_EQ(mpeg["version"], "1");
  EXPECT_EQ(mpeg["layer"], 3);
  EXPECT_EQ(mpeg["bitrate"], 128000);
  // 1152 samples a frame at 44100 Hz, in milliseconds.
  EXPECT_NEAR(mpeg["duration"].get<double>(), mpeg["frames"].get<int>() * 1152.0 / 44100, 0.0005);
  EXPECT_EQ(mpeg["samplerate"], 44100);
  EXPECT_EQ(mpeg["channel_mode"], "stereo");
  EXPECT_EQ(mpeg["channels"], 2);
  // Integer division: 40 frames plus the 128-byte tag still give 40 as long as one frame is longer
  // than the tag.
  EXPECT_EQ(mpeg["frames"], (audio.size() + 128) / test_util::kCbr128Length);
  EXPECT_EQ(mpeg["vbr"], false);
  EXPECT_EQ(mpeg["first_header_position"], 0);
}

TEST(ShowCommandTest, TextNamesTheSameFactsAndEscapesZeroCharacters) {
  test_util::TempDir dir;
  // The space in the name checks that the path line is printed exactly as given.
  const std::string path = dir.Path("two values.mp3");
  // A version 4 tag whose one TPE1 frame, in encoding 3, holds two values separated by a zero
  // byte.
  const std::string tag = ToString(test_util::ID3v2TagBuilder(4)
                                       .Frame("TPE1", std::string("\x03" "A\x00" "B", 4))
                                       .Build());
  test_util::WriteFile(path, tag + Audio());
  const ToolRun run = Tool({"show", path});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_NE(run.out.find(path + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ID3v2: version 2.4.0"), std::string::npos) << run.out;
  // The two values appear as a quoted list, and the last check makes sure no raw zero byte reaches
  // the text output.
  EXPECT_NE(run.out.find("text [\"A\",\"B\"]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("128000 bit/s"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
}

TEST(ShowCommandTest, AFileThatCannotBeReadIsOneErrorLineAndTheOthersAreShown) {
  test_util::TempDir dir;
  const std::string good = dir.Path("good.mp3");
  test_util::WriteFile(good, Audio());
  const std::string missing = dir.Path("missing.mp3");

  // The missing file comes first, so the good one must still be read and shown after an error; one
  // failure makes the whole run exit with failure.
  const ToolRun text = Tool({"show", missing, good});
  EXPECT_EQ(text.status, kExitFailure);
  EXPECT_EQ(text.err, "tonleim-tag: " + missing + ": no such file\n");
  EXPECT_NE(text.out.find(good), std::string::npos);

  // Errors come in argument order, and each failed file still takes its place in the JSON list,
  // holding only its path and error.
  const ToolRun json = Tool({"show", "--json", missing, dir.Root(), good});
  EXPECT_EQ(json.status, kExitFailure);
  EXPECT_EQ(json.err, "tonleim-tag: " + missing + ": no such file\ntonleim-tag: " + dir.Root() +
                          ": is a directory\n");
  const Json files = Json::parse(json.out)["files"];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], (Json{{"path", missing}, {"error", "no such file"}}));
  EXPECT_EQ(files[1]["error"], "is a directory");
  EXPECT_EQ(files[2]["mpeg"]["valid"], true);
}

// What other readers show: no terminator in a URL, each UTF-16 value
// without its byte order mark, encoding 0 as ISO-8859-1 (0x80 is U+0080,
// not the euro sign), the counter as a number.
TEST(ShowCommandTest, ContentIsWhatTheStoredBytesSay) {
  using std::string;
  // Each body goes alone into its own version 4 tag; PCNT's bytes 00 00 01 02 give 1*256 + 2 =
  // 258, and the zero after Zwei ends the last value without adding an empty third one.
  const std::vector<std::tuple<string, string, Json>> cases = {
      {"WOAR", string("http://x/\x00", 10), {{"url", "http://x/"}}},
      {"TXXX", string("\x01\xFF\xFE" "d\x00\x00\x00\xFF\xFE" "a\x00\x00\x00\xFE\xFF\x00" "b\x00\x00", 20),
       {{"encoding", 1}, {"description", "d"}, {"value", {"a", "b"}}}},
      {"TPE1", string("\x00\x80uro\x00", 6), {{"encoding", 0}, {"text", {"\xC2\x80uro"}}}},
      {"TALB", string("\x03" "Eins\x00Zwei\x00\x00", 13), {{"encoding", 3}, {"text", {"Eins", "Zwei"}}}},
      {"PCNT", string("\x00\x00\x01\x02", 4), {{"counter", 258}}},
  };
  test_util::TempDir dir;
  for (const auto& [id, body, content] : cases) {
    const string path = dir.Path(id + ".mp3");
    test_util::WriteFile(path, ToString(test_util::ID3v2TagBuilder(4).Frame(id, body).Build()) + Audio());
    // The whole content object is compared, so no byte order mark and no empty trailing value may
    // show up in it.
    EXPECT_EQ(ShowJson(path)["files"][0]["id3v2"]["frames"][0]["content"], content) << id;
  }
}

// No value is made up: a file without tags has no genre and no track, not
// genre 0 ("Blues") and track 0.
TEST(ShowCommandTest, FieldsOfAFileWithoutThemAreNull) {
  test_util::TempDir dir;
  const std::string path = dir.Path("plain.mp3");
  test_util::WriteFile(path, Audio());
  // The fields object must hold null, not an empty string or 0, for each of these seven keys.
  const Json fields = ShowJson(path)["files"][0]["fields"];
  for (const char* key : {"title", "artist", "album", "year", "track", "genre", "comment"})
    EXPECT_TRUE(fields[key].is_null()) << key;
}

TEST(ShowCommandTest, GenreNumbersAndReferencesAreNames) {
  // A bare or parenthesised number is an ID3v1 genre index (17 is Rock, 18 Techno); several
  // references plus text become separate values joined by zero bytes; a reference followed by its
  // own name gives the name once; a doubled opening parenthesis stands for a literal one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"17", "Rock"},
      {"(17)", "Rock"},
      {"(17)(18)Eurorock", std::string("Rock\0Techno\0Eurorock", 20)},
      {"(17)Rock", "Rock"},
      {"Jazz", "Jazz"},
      {"((fun))", "(fun))"},
  };
  test_util::TempDir dir;
  // One path is overwritten for each case; the TCON body is encoding byte 0 followed by the stored
  // string.
  for (const auto& [stored, shown] : cases) {
    const std::string path = dir.Path("genre.mp3");
    test_util::WriteFile(path, ToString(test_util::ID3v2TagBuilder(3)
                                            .Frame("TCON", std::string(1, '\0') + stored)
                                            .Build()) + Audio());
    EXPECT_EQ(ShowJson(path)["files"][0]["fields"]["genre"], shown) << stored;
  }
}

TEST(ShowCommandTest, ANameThatIsNoUtf8IsGivenInBytes) {
  test_util::TempDir dir;
  // The byte E9 alone is not valid UTF-8, so the report cannot carry this name as a JSON string.
  const std::string path = dir.Path("caf\xE9.mp3");
  test_util::WriteFile(path, Audio());
  const Json file = ShowJson(path)["files"][0];
  EXPECT_TRUE(file["path"].is_null());
  std::string hex;
  // Lowercase hex of every byte of the full path, directory included, two digits per byte.
  for (unsigned char c : path) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  EXPECT_EQ(file["path_hex"], hex);
}

TEST(ShowCommandTest, NoFileNameReachesTheStructureOfTheReport) {
  // Names that look like the frame list's place in the report, in every
  // form it could be looked for: the file's frames stay in their list and
  // the name in its "path".
  test_util::TempDir dir;
  // "c" followed by every control character from 1 to 31; zero is left out because a file name
  // cannot hold it.
  std::string controlBytes = "c";
  for (char c = 1; c < 0x20; ++c) controlBytes += c;
  for (const std::string& name : {std::string("\x01\x02" "frames\x02\x01"), std::string("\"frames\": null"),
                                 std::string("\\u0001\\u0002frames\\u0002\\u0001"),
                                 std::string("\"}, \"id3v2\": {\"frames\": [], \"x\": \""),
                                 std::string("back\\slash\\\""), controlBytes}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Path(name);
    // Each name gets the ten-frame tag, so a name that leaked into the structure would change
    // either the frame count or the path.
    test_util::WriteFile(path, EveryKindTag() + Audio());
    const Json file = ShowJson(path)["files"][0];
    EXPECT_EQ(file["path"], path);
    ASSERT_TRUE(file["id3v2"]["frames"].is_array());
    EXPECT_EQ(file["id3v2"]["frames"].size(), 10u);
  }
  // A name that is no UTF-8, among the others of one call: each file is one
  // object with its own frames, whatever its neighbours are called.
  const std::string invalid = dir.Path("\"frames\xFF\x01\xC3");
  test_util::WriteFile(invalid, EveryKindTag() + Audio());
  // Only this one file is passed: the report has a single entry whose path is null and whose
  // frames are still all ten.
  const Json all = ShowJson(invalid);
  ASSERT_EQ(all["files"].size(), 1u);
  EXPECT_TRUE(all["files"][0]["path"].is_null());
  EXPECT_EQ(all["files"][0]["id3v2"]["frames"].size(), 10u);
}

TEST(ShowCommandTest, AFileThatEndsInsideItsTagIsNamedSo) {
  test_util::TempDir dir;
  const std::string path = dir.Path("cut.mp3");
  const std::string tag = EveryKindTag();
  // Half the ten-frame tag and no audio, so the header promises more bytes than the file holds.
  test_util::WriteFile(path, tag.substr(0, tag.size() / 2));
  const ToolRun run = Tool({"show", path});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_EQ(run.err, "tonleim-tag: " + path + ": the file ends inside its ID3v2 tag\n");
}

TEST(ShowCommandTest, TextThatIsNoUtf8StillGivesValidJson) {
  test_util::TempDir dir;
  const std::string path = dir.Path("latin.mp3");
  // A WOAR URL with the byte E9 is read as ISO-8859-1: U+00E9.
  const std::string tag = ToString(test_util::ID3v2TagBuilder(3).Frame("WOAR", "caf\xE9").Build());
  test_util::WriteFile(path, tag + Audio());
  const Json file = ShowJson(path)["files"][0];
  // The Latin-1 byte comes out as two UTF-8 bytes rather than as E9 passed through.
  EXPECT_EQ(file["id3v2"]["frames"][0]["content"]["url"], "caf\xC3\xA9");
}

TEST(ShowCommandTest, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // start of standard output
    std::string err;
  };
  // Usage mistakes exit with kExitUsage and print nothing on standard output; help and version go
  // to standard output with an empty standard error, and only their opening words are checked.
  const std::vector<Case> cases = {
      {{}, kExitUsage, "", "tonleim-tag: no command given (see 'tonleim-tag --help')\n"},
      {{"shwo"}, kExitUsage, "",
       "tonleim-tag: unknown command 'shwo' (see 'tonleim-tag --help')\n"},
      {{"show"}, kExitUsage, "", "tonleim-tag show: no file given (see 'tonleim-tag show --help')\n"},
      {{"show", "--xml", "a"}, kExitUsage, "",
       "tonleim-tag show: unknown option '--xml' (see 'tonleim-tag show --help')\n"},
      {{"--version"}, kExitSuccess, "tonleim-tag (Tonleim) ", ""},
      {{"--help"}, kExitSuccess, "Usage: tonleim-tag COMMAND", ""},
      {{"show", "--help"}, kExitSuccess, "Usage: tonleim-tag show", ""},
      {{"set", "-h"}, kExitSuccess, "Usage: tonleim-tag set", ""},
      {{"remove", "--help"}, kExitSuccess, "Usage: tonleim-tag remove", ""},
      {{"extract-picture", "--help"}, kExitSuccess, "Usage: tonleim-tag extract-picture", ""},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.arguments);
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(run.status, c.status) << label;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << label;
    // An empty expected prefix matches anything, so only then is the whole output required to be
    // empty.
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << label;
    }
    EXPECT_EQ(run.err, c.err) << label;
  }
}

}  // namespace
}  // namespace tagtool

namespace tagtool {
namespace {

// Frames are written one at a time; the document stays whole and in order
// with several files and a picture among the frames.
TEST(ShowCommandTest, FramesStreamedStillMakeOneDocument) {
  test_util::TempDir dir;
  const std::string a = dir.Path("a.mp3"), b = dir.Path("b.mp3");
  test_util::WriteFile(a, EveryKindTag() + Audio());
  test_util::WriteFile(b, Audio());
  // A missing file sits between two readable ones, so its error entry must not break the document
  // around the frames written before and after it.
  const ToolRun run = Tool({"show", "--json", a, dir.Path("missing.mp3"), b});
  const Json files = Json::parse(run.out)["files"];
  ASSERT_EQ(files.size(), 3u);
  ASSERT_EQ(files[0]["id3v2"]["frames"].size(), 10u);
  // Index 6 is EveryKindTag's APIC frame; its picture bytes must come through base64-encoded just
  // as in a single-file report.
  EXPECT_EQ(files[0]["id3v2"]["frames"][6]["content"]["data_base64"], "UE5HREFUQQ==");
  // The title keeps its spaces in fields as well.
  EXPECT_EQ(files[0]["fields"]["title"], " Titel ");
  EXPECT_EQ(files[1]["error"], "no such file");
  EXPECT_EQ(files[2]["mpeg"]["valid"], true);
}

// A tag of more than a mebibyte is reported at its turn, straight to the
// output and in pieces; among small files the document stays whole and in
// order, in both forms.
TEST(ShowCommandTest, ALargeTagAmongSmallFilesKeepsItsPlaceAndEveryFrame) {
  test_util::TempDir dir;
  test_util::ID3v2TagBuilder large(4);
  constexpr int kFrames = 20000;  // 1.2 MB of frames
  const std::string filler(48, 'x');
  for (int i = 0; i < kFrames; ++i)
    large.Frame("TXXX", std::string("\x03k\x00", 3) + filler + std::to_string(i));
  const std::string big = dir.Path("big.mp3"), small = dir.Path("small.mp3");
  test_util::WriteFile(big, ToString(large.Build()) + Audio());
  test_util::WriteFile(small, EveryKindTag() + Audio());
  // Small and big files alternate, each named twice, so a report written in pieces must neither
  // swallow nor reorder the small files around it.
  const ToolRun run = Tool({"show", "--json", small, big, small, big});
  EXPECT_EQ(run.status, kExitSuccess) << run.err;
  const Json files = Json::parse(run.out)["files"];
  ASSERT_EQ(files.size(), 4u);
  // Odd entries are the big file, and the entry before each is the small one.
  for (size_t i : {1u, 3u}) {
    EXPECT_EQ(files[i]["path"], big);
    const Json& frames = files[i]["id3v2"]["frames"];
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    // The last frame's value is checked, so a report cut short before its end fails here.
    EXPECT_EQ(frames[kFrames - 1]["content"]["value"][0], filler + std::to_string(kFrames - 1));
    EXPECT_EQ(files[i]["mpeg"]["valid"], true);
    EXPECT_EQ(files[i - 1]["path"], small);
    EXPECT_EQ(files[i - 1]["id3v2"]["frames"].size(), 10u);
  }
  const ToolRun text = Tool({"show", big, small});
  EXPECT_EQ(text.status, kExitSuccess);
  // In the text form the last big value ends in a closing quote; it must come before the small
  // file's path, so the big report ends before the next begins.
  const size_t last = text.out.find(std::to_string(kFrames - 1) + "\"");
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(last, text.out.find(small));
}

TEST(ShowCommandTest, ManyFilesReadSideBySideComeOutInTheGivenOrder) {
  test_util::TempDir dir;
  std::vector<std::string> arguments = {"show", "--json"};
  std::string expectedErrors;
  for (int i = 0; i < 40; ++i) {
    const std::string path = dir.Path("f" + std::to_string(i) + ".mp3");
    // Every seventh name is missing: its error line keeps its place too.
    if (i % 7 == 3) {
      expectedErrors += "tonleim-tag: " + path + ": no such file\n";
    } else {
      test_util::WriteFile(path, test_util::ID3v2TitleTag("Titel " + std::to_string(i), 16) + Audio());
    }
    // Missing paths are passed too, so arguments[i + 2] is file i; the first two entries are the
    // command and --json.
    arguments.push_back(path);
  }
  const ToolRun run = Tool(arguments);
  EXPECT_EQ(run.status, kExitFailure);
  // All six error lines must arrive in argument order, none doubled or lost, though the files are
  // read side by side.
  EXPECT_EQ(run.err, expectedErrors);
  const Json files = Json::parse(run.out)["files"];
  ASSERT_EQ(files.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(files[i]["path"], arguments[i + 2]);
    if (i % 7 != 3) {
      EXPECT_EQ(files[i]["fields"]["title"], "Titel " + std::to_string(i));
    }
  }
  // The text form keeps the order as well.
  const ToolRun text = Tool({"show", arguments[2], arguments[3], arguments[4], arguments[5], arguments[6]});
  EXPECT_LT(text.out.find("Titel 0"), text.out.find("Titel 1"));
  EXPECT_LT(text.out.find("Titel 2"), text.out.find("Titel 4"));
}

}  // namespace
}  // namespace tagtool
