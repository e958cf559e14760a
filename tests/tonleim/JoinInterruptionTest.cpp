// A join interrupted in the middle: SIGINT, SIGTERM or SIGHUP raised at an
// exact point of the copy (through the platform's poll hook), never by
// timing. The output must come back byte for byte, the temporary file must
// go, and the run must end with the user's abort message.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"
#include "services/Interruptions.h"
#include "services/Locale.h"
#include "services/Process.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"

namespace {

using test_util::ReadFile;
using test_util::WriteFile;

// The signal the hook raises, and at which poll (1 = the first).
int signalToRaise = SIGINT;
int raiseAtPoll = 1;
int polls = 0;
// The output as it stood when the signal came, to prove it came mid-join.
std::string watchedFile;
std::string contentAtSignal;

void RaiseAtChosenPoll() {
  if (++polls != raiseAtPoll) return;
  if (!watchedFile.empty() && ::access(watchedFile.c_str(), F_OK) == 0)
    contentAtSignal = ReadFile(watchedFile);
  ::raise(signalToRaise);
}

using test_util::CbrFrames;

class JoinInterruption : public ::testing::Test {
 protected:
  void SetUp() override {
    services::InitLocale();
    std::filesystem::create_directory(dir_.Path("tmp"));
    const char* previous = std::getenv("TMPDIR");
    if (previous) savedTmpdir_ = previous;
    hadTmpdir_ = previous != nullptr;
    ::setenv("TMPDIR", dir_.Path("tmp").c_str(), 1);
    polls = 0;
    watchedFile = dir_.Path("out.mp3");
    contentAtSignal.clear();
    services::SetInterruptionPollHook(RaiseAtChosenPoll);
  }
  void TearDown() override {
    services::SetInterruptionPollHook(nullptr);
    services::SetProgramArguments(std::vector<std::string>{});
    if (hadTmpdir_) {
      ::setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Parses the arguments and runs the join in this process; gives what the
  // user saw.
  std::string RunJoin(const std::vector<std::string>& arguments, const std::string& keys) {
    test_util::WorkingDirectory here(dir_.Root());
    test_util::ScriptedConsole console(keys);
    services::SetProgramArguments(arguments);
    TOptions options;
    outcome_ = TRunOutcome{};
    if (ParseCommandLine(options) == TCommandLine::Join) outcome_ = ::Run(options);
    return console.Output();
  }

  size_t TempFilesLeft() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path("tmp"))) {
      (void)entry;
      ++count;
    }
    return count;
  }

  test_util::TempDir dir_;
  TRunOutcome outcome_;
  std::string savedTmpdir_;
  bool hadTmpdir_ = false;
};

constexpr char kAbortEnd[] = "...\r\nEs wurde durch den Benutzer abgebrochen!\r\n\r\n";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(JoinInterruption, EachHeldSignalRestoresTheOutputAfterTheFirstCopiedChunk) {
  // The join polls before the first input (1), before each input (2) and
  // behind each copied chunk (3): small inputs are one chunk each, so the
  // third poll comes right behind the first input's audio, which by then
  // has overwritten the output's saved tail (with /V its audio).
  const std::string output = test_util::ID3v2TitleTag("Out", 200) + CbrFrames(10, 0x21) +
                              test_util::ID3v1Tag("Out");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* mode : {"", "/V"}) {
      SCOPED_TRACE(std::to_string(signalNumber) + " " + mode);
      WriteFile(dir_.Path("out.mp3"), output);
      WriteFile(dir_.Path("in1.mp3"), CbrFrames(20, 0x31));
      WriteFile(dir_.Path("in2.mp3"), CbrFrames(5, 0x41));
      signalToRaise = signalNumber;
      raiseAtPoll = 3;
      polls = 0;
      contentAtSignal.clear();
      std::vector<std::string> arguments = {"out.mp3", "in1.mp3", "in2.mp3"};
      if (*mode) arguments.push_back(mode);
      const std::string shown = RunJoin(arguments, "F\r");
      EXPECT_TRUE(EndsWith(shown, kAbortEnd)) << shown;
      EXPECT_EQ(shown.find("<beep>"), std::string::npos) << shown;
      EXPECT_GE(polls, 3);
      EXPECT_FALSE(contentAtSignal.empty() || contentAtSignal == output)
          << "the signal came while the output was changed";
      EXPECT_TRUE(ReadFile(dir_.Path("out.mp3")) == output);
      EXPECT_EQ(TempFilesLeft(), 0u);
      // The process then ends by that same signal.
      EXPECT_EQ(outcome_.Interruption, signalNumber);
      EXPECT_TRUE(outcome_.Failed);
    }
  }
}

TEST_F(JoinInterruption, AnInterruptedNewOutputIsRemoved) {
  WriteFile(dir_.Path("in1.mp3"), CbrFrames(20, 0x31));
  WriteFile(dir_.Path("in2.mp3"), CbrFrames(5, 0x41));
  signalToRaise = SIGINT;
  raiseAtPoll = 3;
  watchedFile = dir_.Path("new.mp3");
  const std::string shown = RunJoin({"new.mp3", "in1.mp3", "in2.mp3"}, "");
  // A new output gets its name only when it is complete.
  EXPECT_TRUE(contentAtSignal.empty());
  EXPECT_TRUE(EndsWith(shown, kAbortEnd)) << shown;
  EXPECT_NE(::access(dir_.Path("new.mp3").c_str(), F_OK), 0);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(JoinInterruption, ASignalBeforeTheFirstCopyLeavesTheOutputUntouched) {
  const std::string output = CbrFrames(10, 0x21);
  WriteFile(dir_.Path("out.mp3"), output);
  WriteFile(dir_.Path("in1.mp3"), CbrFrames(20, 0x31));
  signalToRaise = SIGINT;
  raiseAtPoll = 1;
  const std::string shown = RunJoin({"out.mp3", "in1.mp3", "/V"}, "F\r");
  EXPECT_TRUE(EndsWith(shown, kAbortEnd)) << shown;
  EXPECT_TRUE(ReadFile(dir_.Path("out.mp3")) == output);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(JoinInterruption, AJoinThatIsNotInterruptedIsUnchanged) {
  const std::string output = CbrFrames(10, 0x21);
  const std::string input = CbrFrames(20, 0x31);
  WriteFile(dir_.Path("out.mp3"), output);
  WriteFile(dir_.Path("in1.mp3"), input);
  raiseAtPoll = 0;  // never
  const std::string shown = RunJoin({"out.mp3", "in1.mp3"}, "F\r");
  EXPECT_NE(shown.find("...OK.\r\n"), std::string::npos) << shown;
  EXPECT_EQ(outcome_.Interruption, 0);
  EXPECT_EQ(outcome_.Joined, 1);
  EXPECT_TRUE(ReadFile(dir_.Path("out.mp3")) == output + input);
  EXPECT_EQ(TempFilesLeft(), 0u);
}

}  // namespace
