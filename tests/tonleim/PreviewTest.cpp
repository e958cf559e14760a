// The preview (/P) run as a user runs it: the inputs in joining order with
// their format and playing time or the reason they would be skipped, the
// total, the exit status; and nothing asked, nothing written.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/Locale.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"
#include "tonleim/Preview.h"

using namespace tagwerk;

namespace {

// 1152 samples a frame at 44100 Hz: 2100 frames play 54.86 s.
constexpr int kFramesOfA = 100;
// 2000 frames are 2,304,000 samples, or 52.24 s, shown as 0:00:52; A's 100 frames are 2.61 s,
// shown as 0:00:03.
constexpr int kFramesOfD = 2000;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_util::FrameHeader mpeg2 = test_util::Cbr128();
    mpeg2.versionBits = 2;
    // An MPEG-2 Layer III frame is 72 × 64000 / 22050 = 208.98 bytes, truncated to 208 with no
    // padding.
    mpeg2.bitrateIndex = 8;  // 64 kbit/s, 22050 Hz: 208 bytes
    Put("a.mp3", test_util::ID3v2TitleTag("Erster Teil", 16) + test_util::CbrFrames(kFramesOfA, 'a'));
    Put("b.mp3", test_util::MpegFrames(mpeg2, 208, 5));
    Put("d.mp3", test_util::CbrFrames(kFramesOfD, 'd'));
  }
  void Put(const std::string& name, const std::string& bytes) { test_util::WriteFile(dir_.Path(name), bytes); }
  // The name as the join's messages show it: absolute, upper case.
  std::string Shown(const std::string& name) const {
    // Built from the absolute path in the temporary folder, so it matches the program's messages
    // on any machine.
    return platform::U16ToUtf8(services::UpperCase(platform::Utf8ToU16(dir_.Path(name))));
  }
  // What follows the banner.
  static std::string AfterBanner(const std::string& out) {
    const size_t end = out.find("\r\n\r\n");
    // Cuts at the first blank line; if there is none, the whole output is returned.
    return end == std::string::npos ? out : out.substr(end + 4);
  }
  test_util::TempDir dir_;
};

TEST_F(PreviewTest, ListsEveryInputInJoiningOrderAndWritesNothing) {
  // The arguments give d, b, c, a, and the listing comes out as a, b, c, d. Chapter names come
  // from a's title tag and, for d, which has no tag, from the file name. Exit status 1 means some
  // inputs would be skipped.
  const auto run = test_util::RunTool(dir_.Root(), {"out.mp3", "d.mp3", "b.mp3", "c.mp3", "a.mp3", "/S", "/K", "/P"},
                                      "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(AfterBanner(run.out),
            "\r\n"
            "  1. " + Shown("a.mp3") + ": MPEG-1 Layer III, 44100 Hz, Stereo, 0:00:03, Kapitel \"Erster Teil\"\r\n"
            "  2. " + Shown("b.mp3") + ": wird übersprungen (passt nicht zur Outdatei: MPEG-2 Layer III, "
            "22050 Hz, Stereo statt MPEG-1 Layer III, 44100 Hz, Stereo)\r\n"
            "  3. " + Shown("c.mp3") + ": wird übersprungen (existiert nicht)\r\n"
            "  4. " + Shown("d.mp3") + ": MPEG-1 Layer III, 44100 Hz, Stereo, 0:00:52, Kapitel \"d\"\r\n"
            "\r\n"
            "Gesamtdauer: 0:00:55\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("out.mp3")));
}

// The output is mono at 417 bytes a frame, so the stereo input does not match it. The stray record
// is reported but neither read as a record nor removed, and with nothing to join the status is 2.
TEST_F(PreviewTest, AnExistingOutputIsNeitherAskedAboutNorRecoveredNorChanged) {
  test_util::FrameHeader mono = test_util::Cbr128();
  mono.channelMode = 3;
  const std::string output = test_util::MpegFrames(mono, 417, 3);
  const std::string record = "not a record of this output";
  Put("out.mp3", output);
  Put(".out.mp3.tonleim-undo", record);
  const auto run = test_util::RunTool(dir_.Root(), {"out.mp3", "d.mp3", "/P"}, "");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(AfterBanner(run.out),
            "Neben der Outdatei \"out.mp3\" liegt die Wiederherstellungsdatei \".out.mp3.tonleim-undo\" "
            "eines abgebrochenen Laufs.\r\n"
            "\r\n"
            "  1. " + Shown("d.mp3") + ": wird übersprungen (passt nicht zur Outdatei: MPEG-1 Layer III, "
            "44100 Hz, Stereo statt MPEG-1 Layer III, 44100 Hz, Mono)\r\n"
            "\r\n"
            "Gesamtdauer: 0:00:00\r\n");
  EXPECT_EQ(test_util::ReadFile(dir_.Path("out.mp3")), output);
  EXPECT_EQ(test_util::ReadFile(dir_.Path(".out.mp3.tonleim-undo")), record);
}

// Without an existing output, the first readable input sets the format, which is why b alone is
// enough. Each case also checks that no key prompt appeared and that no output was created.
TEST_F(PreviewTest, TheExitStatusSaysWhetherAllSomeOrNoneWouldBeJoined) {
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    int exitStatus;
  } const cases[] = {
      {"all", {"a.mp3", "d.mp3"}, 0},
      {"some", {"a.mp3", "missing.mp3"}, 1},
      {"one missing, one of any format", {"missing.mp3", "b.mp3"}, 1},  // b sets the format
      {"none at all", {"missing.mp3", "gone.mp3"}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"out.mp3", "/P"};
    arguments.insert(arguments.end(), c.inputs.begin(), c.inputs.end());
    const auto run = test_util::RunTool(dir_.Root(), arguments, "");
    EXPECT_EQ(run.exitCode, c.exitStatus) << c.name << "\n" << run.out;
    EXPECT_EQ(run.out.find("(Taste)"), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("out.mp3"))) << c.name;
  }
}

TEST(PlayingTime, RoundsToTheSecond) {
  EXPECT_EQ(PlayingTime(0, 44100), u"0:00:00");
  // 59.5 s rounds up to 1:00.
  EXPECT_EQ(PlayingTime(44100 * 59 + 22050, 44100), u"0:01:00");
  EXPECT_EQ(PlayingTime(int64_t{44100} * (10 * 3600 + 42), 44100), u"10:00:42");
  // A sample rate of 0 gives zero time instead of a division.
  EXPECT_EQ(PlayingTime(1000, 0), u"0:00:00");
}

}  // namespace
