// tonleim-tag show, driven in process on files built from the fixture
// builders: the JSON report of every frame kind, the readable form, and
// what happens with files that cannot be read.
#include <gtest/gtest.h>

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
  const std::vector<Expected> expected = {
      {"TIT2", "text", {{"text", "Titel"}}},
      {"TXXX", "user_text", {{"description", "MOOD"}, {"value", "ruhig"}}},
      {"COMM", "comment", {{"language", "deu"}, {"description", "Notiz"}, {"text", "Text"}}},
      {"USLT", "lyrics", {{"language", "eng"}, {"description", "A"}, {"text", "B"}}},
      {"WOAR", "url", {{"url", "https://a.example/"}}},
      {"WXXX", "user_url", {{"description", "Home"}, {"url", "https://h.example/"}}},
      {"APIC", "picture",
       {{"mime", "image/png"}, {"picture_type", 3}, {"description", "Cover"}, {"size", 7}}},
      {"POPM", "popularimeter", {{"email", "me@example.org"}, {"rating", 196}, {"counter", 256}}},
      {"PRIV", "unknown", {{"owner", "owner"}, {"size", 3}}},
      {"MCDI", "unknown", nullptr},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(frames[i]["id"], expected[i].id);
    EXPECT_EQ(frames[i]["kind"], expected[i].kind);
    EXPECT_EQ(frames[i]["content"], expected[i].content);
    EXPECT_EQ(frames[i]["flags"], Json::array());
  }
  EXPECT_EQ(frames[0]["data_size"], 9);
  EXPECT_EQ(file["id3v2"]["version"], "2.3.0");
  EXPECT_EQ(file["id3v2"]["padding"], 16);
  EXPECT_EQ(file["id3v2"]["status"], "ok");
  EXPECT_EQ(file["id3v1"], (Json{{"exists", false}}));
}

TEST(ShowCommandTest, JsonReportsAudioAndTheID3v1Tag) {
  test_util::TempDir dir;
  const std::string path = dir.Path("v1.mp3");
  const std::string audio = Audio();
  test_util::WriteFile(path, audio + test_util::ID3v1Tag("Nur v1"));
  const Json file = ShowJson(path)["files"][0];

  EXPECT_EQ(file["size"], audio.size() + 128);
  EXPECT_EQ(file["id3v1"]["exists"], true);
  EXPECT_EQ(file["id3v1"]["title"], "Nur v1");
  EXPECT_EQ(file["id3v2"], (Json{{"exists", false}, {"status", "none"}}));
  const Json& mpeg = file["mpeg"];
  EXPECT_EQ(mpeg["valid"], true);
  EXPECT_EQ(mpeg["version"], "1");
  EXPECT_EQ(mpeg["layer"], 3);
  EXPECT_EQ(mpeg["bitrate"], 128);
  EXPECT_EQ(mpeg["samplerate"], 44100);
  EXPECT_EQ(mpeg["channel_mode"], "stereo");
  EXPECT_EQ(mpeg["channels"], 2);
  EXPECT_EQ(mpeg["frames"], (audio.size() + 128) / test_util::kCbr128Length);
  EXPECT_EQ(mpeg["vbr"], false);
  EXPECT_EQ(mpeg["first_header_position"], 0);
}

TEST(ShowCommandTest, TextNamesTheSameFactsAndEscapesZeroCharacters) {
  test_util::TempDir dir;
  const std::string path = dir.Path("two values.mp3");
  const std::string tag = ToString(test_util::ID3v2TagBuilder(4)
                                       .Frame("TPE1", std::string("\x03" "A\x00" "B", 4))
                                       .Build());
  test_util::WriteFile(path, tag + Audio());
  const ToolRun run = Tool({"show", path});
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_NE(run.out.find(path + "\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ID3v2: version 2.4.0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("text \"A\\u0000B\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("128 kbit/s"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
}

TEST(ShowCommandTest, AFileThatCannotBeReadIsOneErrorLineAndTheOthersAreShown) {
  test_util::TempDir dir;
  const std::string good = dir.Path("good.mp3");
  test_util::WriteFile(good, Audio());
  const std::string missing = dir.Path("missing.mp3");

  const ToolRun text = Tool({"show", missing, good});
  EXPECT_EQ(text.status, kExitFailure);
  EXPECT_EQ(text.err, "tonleim-tag: " + missing + ": no such file\n");
  EXPECT_NE(text.out.find(good), std::string::npos);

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

TEST(ShowCommandTest, AFileThatEndsInsideItsTagIsNamedSo) {
  test_util::TempDir dir;
  const std::string path = dir.Path("cut.mp3");
  const std::string tag = EveryKindTag();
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
  EXPECT_EQ(file["id3v2"]["frames"][0]["content"]["url"], "caf\xC3\xA9");
}

TEST(ShowCommandTest, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // start of standard output
    std::string err;
  };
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
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "") << label;
    }
    EXPECT_EQ(run.err, c.err) << label;
  }
}

}  // namespace
}  // namespace tagtool
