// The join stopped for real at every file operation that changes the disk
// (in a child process that ends on the spot, as after kill -9: no
// destructor, no clean-up), then a second run of either program: the
// output is byte for byte the old file (for a new output: none) or the
// joined one, and no record, copy or temporary file is left anywhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using tagwerk::platform::FileOperation;
using test_util::ReadFile;
using test_util::WriteFile;

constexpr int kStopped = 86;
constexpr char kAbsent[] = "<absent>";

using test_util::CbrFrames;

#ifdef TONLEIM_FAULT_HOOKS
int stopAt = 0;
int changes = 0;

// Counts the operations that change something on the disk; the chosen one
// never happens: the process ends right there.
bool StopAtChosenChange(FileOperation operation, int64_t, int64_t) {
  if (operation == FileOperation::Read) return false;
  if (++changes == stopAt) _exit(kStopped);
  return false;
}
#endif

struct JoinCase {
  const char* name;
  std::string before;  // the output, kAbsent for a new one
  std::vector<std::string> arguments;
  std::string keys;  // to the question about an existing output
};

class JoinCrashSafety : public ::testing::Test {
 protected:
  void SetUp() override { services::InitLocale(); }
  void TearDown() override { services::SetProgramArguments(std::vector<std::string>{}); }

  // The output's folder: the test's own, or one on a file system that
  // inserts blocks at a file's start.
  const test_util::TempDir& Dir() const { return shifting_ ? *shifting_ : dir_; }
  std::string Path(const std::string& name) const { return Dir().Path(name); }

  // The join in this process; gives its exit status.
  int Join(const std::vector<std::string>& arguments, const std::string& keys) {
    test_util::WorkingDirectory here(Dir().Root());
    test_util::ScriptedConsole console(keys);
    services::SetProgramArguments(arguments);
    TOptions options;
    const TCommandLine parsed = ParseCommandLine(options);
    shown_ = console.Output();
    if (parsed == TCommandLine::Refused) return 2;
    if (parsed == TCommandLine::Done) return 0;
    const TRunOutcome outcome = ::Run(options);
    shown_ = console.Output();
    return ExitStatusOf(options, outcome);
  }

#ifdef TONLEIM_FAULT_HOOKS
  // The join in a child process that is stopped at the n-th change; gives
  // the child's exit status (kStopped when it was stopped).
  int JoinStoppedAt(const std::vector<std::string>& arguments, const std::string& keys, int n) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      stopAt = n;
      changes = 0;
      tagwerk::platform::SetFaultHook(StopAtChosenChange);
      _exit(Join(arguments, keys));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif

  std::string Output() const {
    return std::filesystem::exists(Path("out.mp3")) ? ReadFile(Path("out.mp3")) : kAbsent;
  }
  void SetOutput(const std::string& bytes) {
    std::filesystem::remove(Path("out.mp3"));
    if (bytes != kAbsent) WriteFile(Path("out.mp3"), bytes);
  }

  // Names beside the output and in the temporary folder that are neither
  // the output nor an input.
  std::vector<std::string> Leftovers(const std::set<std::string>& inputs) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir().Root())) {
      const std::string name = entry.path().filename().string();
      if (name != "out.mp3" && name != "tmp" && !inputs.count(name)) names.push_back(name);
    }
    for (const auto& entry : std::filesystem::directory_iterator(temp_))
      if (!shifting_ || entry.path() != std::filesystem::path(shifting_->Root()))
        names.push_back("tmp/" + entry.path().filename().string());
    return names;
  }

  test_util::TempDir dir_;
  std::string temp_ = [this] {
    std::filesystem::create_directory(dir_.Path("tmp"));
    return dir_.Path("tmp");
  }();
  test_util::ScopedTempDirectory tempDirectory_{temp_};
  std::unique_ptr<test_util::TempDir> shifting_;
  std::string shown_;

  struct Figures {
    int stops = 0;
    int restored = 0;
    int broken = 0;
  };
  void StopEverywhere(const JoinCase& c, const std::set<std::string>& inputs, Figures& figures);
};

#if defined(TONLEIM_FAULT_HOOKS) && !defined(TONLEIM_SANITIZED)
// Stops the join at its first, second, ... change until it runs to its end;
// after each stop, a second run of either program.
void JoinCrashSafety::StopEverywhere(const JoinCase& c, const std::set<std::string>& inputs, Figures& figures) {
  SCOPED_TRACE(c.name);
  // The new output, from a run that nobody stops.
  SetOutput(c.before);
  ASSERT_EQ(Join(c.arguments, c.keys), 0) << shown_;
  const std::string after = Output();
  ASSERT_TRUE(after != c.before);

  for (int n = 1;; ++n) {
    SCOPED_TRACE("stopped at change " + std::to_string(n));
    SetOutput(c.before);
    const int status = JoinStoppedAt(c.arguments, c.keys, n);
    if (status != kStopped) {
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(Output() == after);
      break;
    }
    ++figures.stops;
    const std::string stoppedAt = Output();
    // The next run of either program puts the output back first: the
    // joiner asked to stop at its question, or the tag tool's show.
    if (n % 2 == 1) {
      Join(c.arguments, c.before == kAbsent ? "" : "A\r");
    } else {
      tagtool::Tool({"show", Path("out.mp3")});
    }
    const std::string now = Output();
    EXPECT_TRUE(now == c.before || now == after) << "output of " << now.size() << " bytes";
    if (now != c.before && now != after) ++figures.broken;
    if (now != stoppedAt) ++figures.restored;
    EXPECT_EQ(Leftovers(inputs), std::vector<std::string>{});
    ASSERT_LT(n, 300) << "the join never ended";
  }
}
#endif

TEST_F(JoinCrashSafety, AJoinStoppedAtAnyOperationLeavesTheOldOrTheNewOutput) {
#if !defined(TONLEIM_FAULT_HOOKS)
  GTEST_SKIP() << "this build has no fault hook";
#elif defined(TONLEIM_SANITIZED)
  GTEST_SKIP() << "the stops are tried in the normal build only: under the sanitizers they take minutes";
#else
  const std::string tags = test_util::ID3v2TitleTag("Out", 100);
  const std::string v1 = test_util::ID3v1Tag("Out");
  const std::string audio = CbrFrames(30, 0x21);
  const std::string summary = test_util::SummaryFrame(test_util::Cbr128(), test_util::kCbr128Length,
                                                      "Info", 31, static_cast<uint32_t>(417 + audio.size()));
  WriteFile(Path("in1.mp3"), test_util::ID3v2TitleTag("In", 0) + CbrFrames(20, 0x31) + v1);
  WriteFile(Path("in2.mp3"), CbrFrames(12, 0x41));
  const std::set<std::string> inputs = {"in1.mp3", "in2.mp3"};
  const std::vector<JoinCase> cases = {
      {"/V join", tags + audio + v1, {"out.mp3", "in1.mp3", "in2.mp3", "/V"}, "F\r"},
      {"append join", tags + audio + v1, {"out.mp3", "in1.mp3", "in2.mp3"}, "F\r"},
      {"append join, summary frame rewritten in place", tags + summary + audio + v1,
       {"out.mp3", "in1.mp3", "in2.mp3"}, "F\r"},
      {"join into a new output", kAbsent, {"out.mp3", "in1.mp3", "in2.mp3"}, ""},
      // The chapters grow the output's tag past its padding; with /V they
      // fit in it; a new output gets its tag before the audio.
      {"append join with chapters", tags + audio + v1, {"out.mp3", "in1.mp3", "in2.mp3", "/K"}, "F\r"},
      {"/V join with chapters", test_util::ID3v2TitleTag("Out", 1000) + audio + v1,
       {"out.mp3", "in1.mp3", "in2.mp3", "/V", "/K"}, "F\r"},
      {"join into a new output with chapters and tags", kAbsent,
       {"out.mp3", "in1.mp3", "in2.mp3", "/K", "/T"}, ""},
  };
  Figures figures;
  for (const auto& c : cases) StopEverywhere(c, inputs, figures);
  EXPECT_GT(figures.stops, 40);
  EXPECT_GT(figures.restored, 0);
  std::printf("[ figures  ] %d stops tried, %d outputs put back by the next run, %d broken\n", figures.stops,
              figures.restored, figures.broken);
#endif
}

// The /V join that inserts blocks at the output's start instead of moving
// its audio, stopped everywhere: the output is the old one or the new one
// (the new audio, with the tag's frames byte for byte).
TEST_F(JoinCrashSafety, AFrontShiftStoppedAtAnyOperationLeavesTheOldOrTheNewOutput) {
#if !defined(TONLEIM_FAULT_HOOKS)
  GTEST_SKIP() << "this build has no fault hook";
#elif defined(TONLEIM_SANITIZED)
  GTEST_SKIP() << "the stops are tried in the normal build only: under the sanitizers they take minutes";
#else
  std::string reason;
  const std::string base = test_util::ShiftingDirectory(&reason);
  if (base.empty()) GTEST_SKIP() << reason;
  shifting_ = std::make_unique<test_util::TempDir>(base);
  // More than 1 MiB behind the tag: the blocks are inserted.
  const std::string before =
      test_util::ID3v2TitleTag("Out", 100) + CbrFrames(2600, 0x21) + test_util::ID3v1Tag("Out");
  WriteFile(Path("in1.mp3"), CbrFrames(20, 0x31));
  const JoinCase c = {"/V join, blocks inserted", before, {"out.mp3", "in1.mp3", "/V"}, "F\r"};
  Figures figures;
  StopEverywhere(c, {"in1.mp3"}, figures);
  EXPECT_GT(figures.stops, 5);
  std::printf("[ figures  ] inserting at the front: %d stops tried, %d outputs put back, %d broken\n",
              figures.stops, figures.restored, figures.broken);
#endif
}

// A stopped join whose output is now held by a running writer: the record
// stays as it is and nothing is put back until the lock is free.
TEST_F(JoinCrashSafety, TheRecordOfAWriterStillAtWorkIsNotApplied) {
#ifndef TONLEIM_FAULT_HOOKS
  GTEST_SKIP() << "this build has no fault hook";
#else
  const std::string before = test_util::ID3v2TitleTag("Out", 100) + CbrFrames(30, 0x21);
  WriteFile(Path("in1.mp3"), CbrFrames(20, 0x31));
  const std::vector<std::string> arguments = {"out.mp3", "in1.mp3", "/V"};
  // The first stop that leaves the output changed.
  std::string broken;
  for (int n = 1; n < 100 && broken.empty(); ++n) {
    // What an earlier stop left beside the output belongs to a file that
    // is no more.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Root()))
      if (entry.path().filename().string().rfind(".out.mp3", 0) == 0) std::filesystem::remove(entry.path());
    SetOutput(before);
    ASSERT_EQ(JoinStoppedAt(arguments, "F\r", n), kStopped);
    if (Output() != before) broken = Output();
  }
  ASSERT_FALSE(broken.empty());
  const std::string record = Path(".out.mp3.tonleim-undo");
  ASSERT_TRUE(std::filesystem::exists(record));
  const std::string recordBytes = ReadFile(record);
  {
    tagwerk::TFileStream writer(tagwerk::platform::Utf8ToU16(Path("out.mp3")),
                                tagwerk::TFileMode::ReadWriteExclusive);
    EXPECT_EQ(Join(arguments, "F\r"), 2);
    EXPECT_EQ(tagtool::Tool({"show", Path("out.mp3")}).status, 1);
    EXPECT_TRUE(Output() == broken);
    EXPECT_TRUE(ReadFile(record) == recordBytes);
  }
  EXPECT_EQ(Join(arguments, "A\r"), 2);
  EXPECT_NE(shown_.find("wurde nach einem Abbruch wiederhergestellt!"), std::string::npos) << shown_;
  EXPECT_TRUE(Output() == before);
  EXPECT_FALSE(std::filesystem::exists(record));
#endif
}

// A join leaves nothing beside the output or in the temporary folder, and
// the output reads as the plain join.
TEST_F(JoinCrashSafety, AJoinLeavesNoRecordOrCopy) {
  const std::string tags = test_util::ID3v2TitleTag("Out", 100);
  const std::string audio = CbrFrames(30, 0x21);
  const std::string input = CbrFrames(20, 0x31);
  WriteFile(Path("in1.mp3"), input);
  for (const bool front : {false, true}) {
    SCOPED_TRACE(front ? "/V" : "append");
    SetOutput(tags + audio);
    std::vector<std::string> arguments = {"out.mp3", "in1.mp3"};
    if (front) arguments.push_back("/V");
    EXPECT_EQ(Join(arguments, "F\r"), 0) << shown_;
    EXPECT_TRUE(Output() == (front ? tags + input + audio : tags + audio + input));
    EXPECT_EQ(Leftovers({"in1.mp3"}), std::vector<std::string>{});
  }
}

}  // namespace
