// The /V join into a large output with an ID3v2 tag, on a file system that
// inserts whole blocks at a file's start: the old audio stays where it is,
// the tag keeps its frames byte for byte and takes the slack as padding,
// and other programs read the result as the plain join.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"
#include "tonleim/InProcessJoin.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using test_util::ReadFile;
using test_util::WriteFile;

using test_util::CbrFrames;

int64_t TagSize(const std::string& file) {
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<uint8_t>(file[i]) & 0x7F);
  return size + 10;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class JoinFrontShift : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string base = test_util::ShiftingDirectory(&reason);
    if (base.empty()) GTEST_SKIP() << reason;
    dir_ = std::make_unique<test_util::TempDir>(base);
    services::InitLocale();
  }
  void TearDown() override { services::SetProgramArguments(std::vector<std::string>{}); }

  std::string Path(const std::string& name) const { return dir_->Path(name); }

  int Join(const std::vector<std::string>& arguments) {
    const test_util::JoinRun run = test_util::JoinInProcess(dir_->Root(), arguments);
    shown_ = run.shown;
    return run.status;
  }

  std::unique_ptr<test_util::TempDir> dir_;
  std::string shown_;
};

TEST_F(JoinFrontShift, TheTagTakesTheSlackAndTheOldAudioStaysInPlace) {
  const std::string tag = test_util::ID3v2TitleTag("Out", 100);
  const std::string audio = CbrFrames(3000, 0x21);
  const std::string v1 = test_util::ID3v1Tag("Out");
  const std::string input = CbrFrames(25, 0x31);
  WriteFile(Path("out.mp3"), tag + audio + v1);
  WriteFile(Path("in1.mp3"), input);
  struct stat before {};
  ASSERT_EQ(::stat(Path("out.mp3").c_str(), &before), 0);
  ASSERT_EQ(Join({"out.mp3", "in1.mp3", "/V"}), 0) << shown_;
  const std::string out = ReadFile(Path("out.mp3"));
  const int64_t newTag = TagSize(out);
  const int64_t block = before.st_blksize;
  // Whole blocks were inserted, no more than needed.
  const int64_t grown = static_cast<int64_t>(out.size() - (tag.size() + audio.size() + v1.size()));
  EXPECT_EQ(grown % block, 0);
  EXPECT_GE(grown, static_cast<int64_t>(input.size()));
  EXPECT_LT(grown, static_cast<int64_t>(input.size()) + block);
  // The frames byte for byte, then padding; behind the tag the plain join.
  const std::string frames = tag.substr(0, tag.find(std::string(10, '\0'), 10));
  EXPECT_TRUE(out.compare(10, frames.size() - 10, frames, 10) == 0);
  EXPECT_TRUE(out.find_first_not_of('\0', frames.size()) == static_cast<size_t>(newTag));
  EXPECT_TRUE(out.substr(static_cast<size_t>(newTag)) == input + audio + v1);
  for (const auto& entry : std::filesystem::directory_iterator(dir_->Root())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "out.mp3" || name == "in1.mp3") << name;
  }
}

// Below 1 MiB to move, the audio moves and the tag stays as it was.
TEST_F(JoinFrontShift, ASmallOutputIsMovedAndKeepsItsTag) {
  const std::string tag = test_util::ID3v2TitleTag("Out", 100);
  const std::string audio = CbrFrames(400, 0x21);
  const std::string input = CbrFrames(25, 0x31);
  WriteFile(Path("out.mp3"), tag + audio);
  WriteFile(Path("in1.mp3"), input);
  ASSERT_EQ(Join({"out.mp3", "in1.mp3", "/V"}), 0) << shown_;
  EXPECT_TRUE(ReadFile(Path("out.mp3")) == tag + input + audio);
}

// A tag whose padding cannot simply take another size (another version, a
// flag the padding would touch, padding that is not zeros) is never
// rewritten: the audio moves, and the tag stays byte for byte.
TEST_F(JoinFrontShift, ATagThatCannotTakeTheSlackStaysAsItWas) {
  const std::string plain = test_util::ID3v2TitleTag("Out", 100);
  const std::string audio = CbrFrames(3000, 0x21);
  const std::string input = CbrFrames(25, 0x31);
  struct TCase {
    const char* what;
    size_t at;
    char byte;
  };
  for (const TCase c : {TCase{"not zeros in the padding", plain.size() - 1, '\x01'},
                        TCase{"unsynchronisation", 5, '\x80'}, TCase{"version 2.2", 3, '\x02'}}) {
    SCOPED_TRACE(c.what);
    std::string tag = plain;
    tag[c.at] = c.byte;
    WriteFile(Path("out.mp3"), tag + audio);
    WriteFile(Path("in1.mp3"), input);
    ASSERT_EQ(Join({"out.mp3", "in1.mp3", "/V"}), 0) << shown_;
    EXPECT_TRUE(ReadFile(Path("out.mp3")) == tag + input + audio);
  }
}

// An output that lame made, with its summary frame, read by other programs
// after the join: the playing time is both files', and nothing is broken.
TEST_F(JoinFrontShift, OtherProgramsReadTheJoinedLameFile) {
  if (!Shell("command -v lame >/dev/null && command -v ffprobe >/dev/null && command -v mpg123 >/dev/null "
           "&& command -v mp3val >/dev/null"))
    GTEST_SKIP() << "lame, ffprobe, mpg123 and mp3val are needed";
  const std::string d = dir_->Root();
  ASSERT_TRUE(Shell("cd '" + d + "' && ffmpeg -v error -f lavfi -i sine=frequency=440:duration=120 -ac 2 -y long.wav "
                  "&& ffmpeg -v error -f lavfi -i sine=frequency=880:duration=3 -ac 2 -y short.wav "
                  "&& lame --quiet -b 128 --tt Langes --ta Tonleim long.wav out.mp3 "
                  "&& lame --quiet -b 128 short.wav in1.mp3 && rm long.wav short.wav"));
  const std::string before = ReadFile(Path("out.mp3"));
  ASSERT_GT(before.size(), 1024u * 1024u);
  ASSERT_EQ(before.compare(0, 3, "ID3"), 0);
  ASSERT_EQ(Join({"out.mp3", "in1.mp3", "/V"}), 0) << shown_;
  const std::string out = ReadFile(Path("out.mp3"));
  EXPECT_GT(TagSize(out), TagSize(before));
  // The old audio is byte for byte the same, behind the new.
  const std::string oldAudio = before.substr(static_cast<size_t>(TagSize(before)) + 417);
  EXPECT_TRUE(out.compare(out.size() - oldAudio.size(), oldAudio.size(), oldAudio) == 0);
  const std::string probe = "cd '" + d + "' && ffprobe -v error -show_entries format=duration:format_tags=title "
                            "-of default=nw=1 out.mp3 > probe.txt";
  ASSERT_TRUE(Shell(probe));
  const std::string shown = ReadFile(Path("probe.txt"));
  EXPECT_NE(shown.find("TAG:title=Langes"), std::string::npos) << shown;
  const double duration = std::atof(shown.substr(shown.find("duration=") + 9).c_str());
  EXPECT_NEAR(duration, 123.0, 0.5) << shown;
  EXPECT_TRUE(Shell("cd '" + d + "' && mpg123 -q -t out.mp3 2> mpg123.txt && ! grep -qi 'error\\|warning' mpg123.txt"))
      << ReadFile(Path("mpg123.txt"));
  EXPECT_TRUE(Shell("cd '" + d + "' && mp3val out.mp3 > mp3val.txt && ! grep -q 'WARNING\\|ERROR' mp3val.txt"))
      << ReadFile(Path("mp3val.txt"));
}

// Where the file system cannot insert blocks (a tmpfs), the same join moves
// the audio and leaves the tag as it was.
TEST(JoinFrontShiftElsewhere, AFileSystemThatCannotInsertGetsTheMovingJoin) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  test_util::TempDir dir;
  const std::string disk = dir.Path("disk");
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  services::InitLocale();
  const std::string tag = test_util::ID3v2TitleTag("Out", 100);
  const std::string audio = CbrFrames(3000, 0x21);
  const std::string input = CbrFrames(25, 0x31);
  WriteFile(disk + "/out.mp3", tag + audio);
  WriteFile(disk + "/in1.mp3", input);
  {
    test_util::WorkingDirectory here(disk);
    test_util::ScriptedConsole console("F\r");
    services::SetProgramArguments(std::vector<std::string>{"out.mp3", "in1.mp3", "/V"});
    TOptions options;
    ASSERT_EQ(ParseCommandLine(options), TCommandLine::Join);
    EXPECT_EQ(ExitStatusOf(options, ::Run(options)), 0) << console.Output();
    services::SetProgramArguments(std::vector<std::string>{});
  }
  EXPECT_TRUE(ReadFile(disk + "/out.mp3") == tag + input + audio);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(disk)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2);
  ::umount(disk.c_str());
}

}  // namespace
