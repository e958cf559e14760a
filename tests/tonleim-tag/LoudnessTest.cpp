// tonleim-tag loudness on files lame made: the values agree with loudgain's,
// --write stores them where players read them, --apply changes the audio's
// loudness losslessly and --undo gives the file back byte for byte; files
// that cannot be measured get an error and stay as they are.
#ifndef _WIN32  // lame, ffmpeg and loudgain are Linux tools here

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codec/LoudnessMeter.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

namespace tagtool {
namespace {

// Runs the command through the shell with both streams discarded and is true only on exit status
// 0; with "command -v" it tells whether a tool is on the PATH.
bool Have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Linear amplitude to decibels, 20·log10: a peak of 0.5 gives about -6.02 dB, a peak of 1 gives 0
// dB.
double Db(double linear) { return 20 * std::log10(linear); }

class LoudnessTest : public ::testing::Test {
 protected:
  // GTEST_SKIP here skips the test body, so a build without codec libraries or a machine without
  // one of the three tools reports the tests as skipped, not failed.
  void SetUp() override {
    if (!codec::TLoudnessMeter::Available()) GTEST_SKIP() << "this build has no codec libraries";
    if (!Have("command -v lame") || !Have("command -v ffmpeg") || !Have("command -v loudgain"))
      GTEST_SKIP() << "lame, ffmpeg or loudgain missing";
  }

  // Every command runs with the temporary directory as its working directory, so commands can use
  // bare file names; the result is std::system's raw status.
  int Shell(const std::string& command) const {
    return std::system(("cd '" + dir_.Root() + "' && " + command).c_str());
  }

  std::string Run(const std::string& command) const {
    // Both streams go to out.txt; "[exit status]" is appended on failure, so comparing the result
    // with "" checks for silence and success at once.
    const int status = Shell(command + " >out.txt 2>&1");
    return test_util::ReadFile(dir_.Path("out.txt")) + (status == 0 ? "" : "[exit status]");
  }

  // Noise at a level (dB of the generator's volume), encoded by lame with `options`.
  void Make(const std::string& name, double volumeDb, const std::string& options,
            const std::string& format = "-ar 44100 -ac 2") {
    // The noise has a fixed seed, so every run encodes the same audio; name.wav stays in the
    // directory, and the free-format case below encodes song.wav again.
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i "
                    "'anoisesrc=color=pink:duration=5:amplitude=0.5:seed=7' -af volume=" +
                    std::to_string(volumeDb) + "dB " + format + " " + name +
                    ".wav && lame --quiet " + options + " " + name + ".wav " + name + ".mp3"),
              0);
  }

  // Integrated loudness by ffmpeg's ebur128 filter.
  double FfmpegLoudness(const std::string& name) const {
    // ebur128's summary prints "Integrated loudness:" and on the next line "I: <value> LUFS"; grep
    // -A1 and tail -1 keep that line, and stod reads the number after "I:", skipping spaces and
    // stopping at the unit.
    const std::string out = Run("ffmpeg -nostdin -hide_banner -i " + name +
                                " -af ebur128 -f null - 2>&1 | grep -A1 'Integrated loudness:' | "
                                "tail -1");
    return std::stod(out.substr(out.find("I:") + 2));
  }

  // Puts "loudness --json" before the arguments and returns the "files" array, one entry per file
  // in the order given.
  Json Measured(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"loudness", "--json"});
    const ToolRun run = Tool(arguments);
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    return Json::parse(run.out)["files"];
  }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  test_util::TempDir dir_;
};

TEST_F(LoudnessTest, TrackAndAlbumValuesAgreeWithLoudgain) {
  // The three files differ in level, in constant or variable bitrate, and in channels and sample
  // rate.
  Make("quiet", -14, "-b 128");
  Make("middle", -4, "-V 2");
  Make("mono", -8, "-b 64", "-ar 22050 -ac 1");
  const std::vector<std::string> names = {"quiet.mp3", "middle.mp3", "mono.mp3"};
  const Json files = Measured({"--album", Path(names[0]), Path(names[1]), Path(names[2])});
  ASSERT_EQ(files.size(), 3u);

  // loudgain's table: file, loudness, range, true peak, ..., gain (9th column).
  std::istringstream table(Run("loudgain -q -a -O quiet.mp3 middle.mp3 mono.mp3"));
  std::string row;
  std::getline(table, row);  // the head line
  // One more row than files: rows 0 to 2 are the tracks, row 3 is the album. For the album row,
  // files[0] is used, and its album values are compared.
  for (size_t i = 0; i <= names.size(); ++i) {
    ASSERT_TRUE(std::getline(table, row)) << i;
    std::vector<std::string> columns;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    ASSERT_GE(columns.size(), 9u) << row;
    // Column 8 is the gain and column 3 the true peak; the peaks are compared in dB, so the 0.1
    // tolerance is relative to the peak's size.
    const double gain = std::stod(columns[8]), peak = std::stod(columns[3]);
    const Json& ours = files[i < names.size() ? i : 0];
    SCOPED_TRACE(row);
    if (i < names.size()) {
      EXPECT_NEAR(ours["track_gain_db"].get<double>(), gain, 0.1);
      EXPECT_NEAR(Db(ours["track_peak"].get<double>()), Db(peak), 0.1);
    } else {
      EXPECT_NEAR(ours["album_gain_db"].get<double>(), gain, 0.1);
      EXPECT_NEAR(Db(ours["album_peak"].get<double>()), Db(peak), 0.1);
    }
  }
  // The text gives the same values, one line a file.
  const ToolRun text = Tool({"loudness", Path("quiet.mp3")});
  EXPECT_EQ(text.status, kExitSuccess);
  char gain[32];
  // Two decimals, as the text output prints the track gain.
  std::snprintf(gain, sizeof gain, "%.2f dB", files[0]["track_gain_db"].get<double>());
  EXPECT_NE(text.out.find(Path("quiet.mp3") + ": loudness "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(std::string("track gain ") + gain), std::string::npos) << text.out;
}

TEST_F(LoudnessTest, WrittenValuesAreWherePlayersReadThem) {
  Make("song", -6, "-b 128");
  // With one file the album is that file alone, so the album frames must hold the same strings as
  // the track frames.
  const Json files = Measured({"--album", "--write", Path("song.mp3")});
  const ToolRun shown = Tool({"show", "--json", Path("song.mp3")});
  const Json frames = Json::parse(shown.out)["files"][0]["id3v2"]["frames"];
  std::map<std::string, std::string> stored;
  for (const Json& frame : frames)
    if (frame["id"] == "TXXX") stored[frame["content"]["description"]] = frame["content"]["value"][0];
  char gain[32], peak[32];
  std::snprintf(gain, sizeof gain, "%.2f dB", files[0]["track_gain_db"].get<double>());
  std::snprintf(peak, sizeof peak, "%.6f", files[0]["track_peak"].get<double>());
  EXPECT_EQ(stored["REPLAYGAIN_TRACK_GAIN"], gain);
  EXPECT_EQ(stored["REPLAYGAIN_TRACK_PEAK"], peak);
  EXPECT_EQ(stored["REPLAYGAIN_ALBUM_GAIN"], gain);
  EXPECT_EQ(stored["REPLAYGAIN_ALBUM_PEAK"], peak);
  // No message from ffmpeg: the file still decodes after the tag was written.
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i song.mp3 -f null -"), "");
}

// name becomes the instance's suffix, lame holds the encoder options and format the ffmpeg
// resampling options.
struct ApplyCase {
  const char* name;
  double volumeDb;
  const char* lame;
  const char* format;
};

class LoudnessApplyTest : public LoudnessTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(LoudnessApplyTest, ApplyReachesTheTargetAndUndoGivesTheFileBack) {
  const ApplyCase& c = GetParam();
  Make("part", c.volumeDb, c.lame, c.format);
  // The title gives the file a tag before the original bytes are read, so undo must bring back the
  // tag as well as the audio.
  ASSERT_EQ(Tool({"set", "--title", "Probe", Path("part.mp3")}).status, kExitSuccess);
  const std::string original = test_util::ReadFile(Path("part.mp3"));
  const double before = FfmpegLoudness("part.mp3");

  const Json applied = Measured({"--apply", Path("part.mp3")});
  const int steps = applied[0]["applied_steps"].get<int>();
  const double peak = applied[0]["track_peak"].get<double>();
  const double gain = applied[0]["track_gain_db"].get<double>();
  EXPECT_NE(steps, 0);
  const double after = FfmpegLoudness("part.mp3");
  // The test treats each step as 1.50515 dB; 3 steps must raise ffmpeg's measurement by about 4.5
  // dB.
  EXPECT_NEAR(after - before, steps * 1.50515, 0.1);
  // Within a step of the target, or held back by the peak limit of -1 dBTP.
  if (Db(peak) + steps * 1.50515 < -2.6) {
    EXPECT_NEAR(after, -18.0, 0.76) << gain;
  }
  // The 1e-9 lets a peak landing exactly on -1 dB pass despite rounding.
  EXPECT_LE(Db(peak) + steps * 1.50515, -1.0 + 1e-9);
  // Decoders see sound frames (their CRCs, where the frames carry one, hold).
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -err_detect crccheck -i part.mp3 -f null -"), "");

  const ToolRun undone = Tool({"loudness", "--undo", Path("part.mp3")});
  EXPECT_EQ(undone.status, kExitSuccess) << undone.err;
  // EXPECT_TRUE on == keeps a failure from printing the whole binary file.
  EXPECT_TRUE(test_util::ReadFile(Path("part.mp3")) == original) << "not back byte for byte";
}

// The last argument names each instance after its case's name.
INSTANTIATE_TEST_SUITE_P(
    Formats, LoudnessApplyTest,
    ::testing::Values(ApplyCase{"Cbr128Quiet", -16, "-b 128", "-ar 44100 -ac 2"},
                      ApplyCase{"Vbr2LoudWithCrc", 0, "-V 2 -p", "-ar 44100 -ac 2"},
                      ApplyCase{"Mpeg2MonoQuiet", -12, "-b 48 -p", "-ar 22050 -ac 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoudnessTest, FilesThatCannotBeMeasuredGetAnErrorAndStayAsTheyAre) {
  Make("song", -6, "-b 128");
  const std::string song = test_util::ReadFile(Path("song.mp3"));
  // 5000 'x' bytes hold no frame header; the truncated file is half the song plus 77 bytes, so it
  // ends inside a frame.
  test_util::WriteFile(Path("noaudio.mp3"), std::string(5000, 'x'));
  test_util::WriteFile(Path("truncated.mp3"), song.substr(0, song.size() / 2 + 77));
  ASSERT_EQ(Shell("lame --quiet --freeformat -b 200 song.wav free.mp3"), 0);
  struct Case {
    const char* name;
    const char* problem;
  };
  for (const Case& c : {Case{"noaudio.mp3", "no MPEG audio found"},
                        Case{"truncated.mp3", "the audio ends inside a frame (the file is cut off)"},
                        Case{"free.mp3", "the audio is in free format"}}) {
    SCOPED_TRACE(c.name);
    const std::string before = test_util::ReadFile(Path(c.name));
    // Each option must fail with the case's problem and leave the file's bytes as they were
    // before.
    for (const char* option : {"--write", "--apply"}) {
      const ToolRun run = Tool({"loudness", option, Path(c.name)});
      EXPECT_EQ(run.status, kExitFailure);
      EXPECT_NE(run.err.find("tonleim-tag: " + Path(c.name) + ": " + c.problem), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("the file was not changed"), std::string::npos) << run.err;
      EXPECT_EQ(test_util::ReadFile(Path(c.name)), before);
    }
  }
}

}  // namespace
}  // namespace tagtool

#endif  // _WIN32
