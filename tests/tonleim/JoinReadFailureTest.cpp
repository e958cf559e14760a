// A read of the output that fails while the join prepares it: the join
// ends with the read error, and the output stays byte for byte as it was.
// The failure is injected at the platform layer, for exactly one read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/platform/FaultHook.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using test_util::ReadFile;
using test_util::WriteFile;

#ifdef TONLEIM_FAULT_HOOKS
// The one read that fails: its offset and length.
int64_t failingOffset = -1;
int64_t failingCount = -1;
int failedReads = 0;

// The summary frame is saved by a copy: the kernel's copy of its length is
// refused too, so that the copy reads it through the buffer.
bool FailChosenRead(tagwerk::platform::FileOperation operation, int64_t offset, int64_t count) {
  if (operation == tagwerk::platform::FileOperation::Write && count == failingCount) return true;
  if (operation != tagwerk::platform::FileOperation::Read || offset != failingOffset ||
      count != failingCount)
    return false;
  ++failedReads;
  return true;
}
#endif

std::string Frames(int count, char seed) {
  std::string frames = test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, count);
  for (size_t i = 0; i < frames.size(); ++i)
    if (i % test_util::kCbr128Length >= 4) frames[i] = seed;
  return frames;
}

std::string WithSummary(const std::string& audio, const std::string& tag, uint32_t frames) {
  return test_util::SummaryFrame(test_util::Cbr128(), test_util::kCbr128Length, tag, frames,
                                 static_cast<uint32_t>(test_util::kCbr128Length + audio.size())) +
         audio;
}

class JoinReadFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    services::InitLocale();
    std::filesystem::create_directory(dir_.Path("tmp"));
    if (const char* previous = std::getenv("TMPDIR")) savedTmpdir_ = previous;
    ::setenv("TMPDIR", dir_.Path("tmp").c_str(), 1);
  }
  void TearDown() override {
#ifdef TONLEIM_FAULT_HOOKS
    tagwerk::platform::SetFaultHook(nullptr);
#endif
    services::SetProgramArguments(std::vector<std::string>{});
    if (savedTmpdir_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
  }

  std::string RunJoin(const std::vector<std::string>& arguments) {
    test_util::WorkingDirectory here(dir_.Root());
    test_util::ScriptedConsole console("F\r");
    services::SetProgramArguments(arguments);
    TOptions options;
    if (ParseCommandLine(options) == TCommandLine::Join) ::Run(options);
    return console.Output();
  }

  bool TempDirectoryEmpty() const { return std::filesystem::is_empty(dir_.Path("tmp")); }

  test_util::TempDir dir_;
  std::string savedTmpdir_;
};

TEST_F(JoinReadFailure, AShortReadOfTheOutputsSummaryFrameEndsTheJoinBeforeAnythingChanges) {
#ifndef TONLEIM_FAULT_HOOKS
  GTEST_SKIP() << "this build has no fault hook";
#else
  const std::string tag = test_util::ID3v2TitleTag("Out", 500);
  const std::string output = tag + WithSummary(Frames(6, 0x21), "Info", 6) + test_util::ID3v1Tag("Out");
  for (const char* mode : {"", "/V"}) {
    SCOPED_TRACE(*mode ? mode : "append");
    WriteFile(dir_.Path("out.mp3"), output);
    WriteFile(dir_.Path("in.mp3"), WithSummary(Frames(5, 0x31), "Xing", 5));
    failingOffset = static_cast<int64_t>(tag.size());
    failingCount = test_util::kCbr128Length;
    failedReads = 0;
    tagwerk::platform::SetFaultHook(FailChosenRead);
    std::vector<std::string> arguments = {"out.mp3", "in.mp3"};
    if (*mode) arguments.push_back(mode);
    const std::string shown = RunJoin(arguments);
    tagwerk::platform::SetFaultHook(nullptr);

    EXPECT_EQ(failedReads, 1) << "the summary frame was read once, and that read failed";
    EXPECT_NE(shown.find("Fehler beim Lesen der Outdatei"), std::string::npos) << shown;
    EXPECT_TRUE(ReadFile(dir_.Path("out.mp3")) == output);
    EXPECT_TRUE(TempDirectoryEmpty());
  }
#endif
}

}  // namespace
