// An input whose tag change was cut off lies half changed beside its
// recovery record: the join puts it back before reading it, or leaves it
// out as an input it cannot read; it never joins the half-changed bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/platform/Text.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"
#include "tonleim/InProcessJoin.h"

namespace {

using test_util::CbrFrames;

class JoinInputAfterStop : public ::testing::Test {
 protected:
  void SetUp() override { services::InitLocale(); }

  // The writer, a process of its own, saves the whole input, overwrites its
  // audio with a stranger's and is killed there.
  void LeaveInputHalfChanged() {
    test_util::WriteFile(dir_.Path("in.mp3"), input_);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      tagwerk::TFileStream file(tagwerk::platform::Utf8ToU16(dir_.Path("in.mp3")),
                                tagwerk::TFileMode::ReadWriteShareDenyWrite);
      tagwerk::TChangeJournal journal(file);
      if (journal.Begin() != tagwerk::TChangeJournal::TStart::Started) _exit(1);
      if (journal.SaveRange(0, static_cast<int64_t>(input_.size())) < 0) _exit(1);
      const std::string stranger = CbrFrames(30, 0x7E).substr(0, input_.size());
      file.SetPosition(0);
      file.WriteBuffer(stranger.data(), static_cast<int64_t>(stranger.size()));
      raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(test_util::ReadFile(dir_.Path("in.mp3")), input_);
  }

  test_util::TempDir dir_;
  const std::string output_ = CbrFrames(50, 0x21);
  const std::string input_ = test_util::ID3v2TitleTag("Ein", 50) + CbrFrames(20, 0x31);
};

// Run as a program of its own: inside this process the record's writer
// would still count as running.
TEST_F(JoinInputAfterStop, AStaleRecordIsAppliedBeforeTheInputIsRead) {
  test_util::WriteFile(dir_.Path("out.mp3"), output_);
  LeaveInputHalfChanged();
  const test_util::ToolResult run = test_util::RunTool(dir_.Root(), {"out.mp3", "in.mp3"}, "F\n");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(test_util::ReadFile(dir_.Path("in.mp3")) == input_);
  EXPECT_TRUE(test_util::ReadFile(dir_.Path("out.mp3")) == output_ + CbrFrames(20, 0x31));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path(".in.mp3.tonleim-undo")));
}

TEST_F(JoinInputAfterStop, AnInputWhoseRecordIsRefusedIsLeftOutAsUnreadable) {
  test_util::WriteFile(dir_.Path("out.mp3"), output_);
  LeaveInputHalfChanged();
  // The same bytes under another file: the record is not its own.
  std::filesystem::rename(dir_.Path("in.mp3"), dir_.Path("moved.mp3"));
  std::filesystem::copy_file(dir_.Path("moved.mp3"), dir_.Path("in.mp3"));
  std::filesystem::remove(dir_.Path("moved.mp3"));
  const std::string half = test_util::ReadFile(dir_.Path("in.mp3"));
  const test_util::JoinRun run = test_util::JoinInProcess(dir_.Root(), {"out.mp3", "in.mp3"});
  EXPECT_NE(run.shown.find("Fehler beim Lesen der Indatei \""), std::string::npos) << run.shown;
  EXPECT_TRUE(test_util::ReadFile(dir_.Path("out.mp3")) == output_);
  EXPECT_TRUE(test_util::ReadFile(dir_.Path("in.mp3")) == half);
  EXPECT_TRUE(std::filesystem::exists(dir_.Path(".in.mp3.tonleim-undo")));
}

}  // namespace
