// The tag tool stopped for real at every file operation of a change (in a
// child process that ends on the spot, as after kill -9: no destructor, no
// clean-up), then run again: the file is byte for byte the old one or the
// new one, and no record or copy is left anywhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "InProcessTool.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"

namespace {

using tagtool::Tool;
using tagwerk::platform::FileOperation;

constexpr int kStopped = 86;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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

// Runs the tool in a child process that is stopped at the n-th change;
// gives the child's exit status (kStopped when it was stopped).
int RunStoppedAt(const std::vector<std::string>& arguments, int n) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    stopAt = n;
    changes = 0;
    tagwerk::platform::SetFaultHook(StopAtChosenChange);
    const int status = Tool(arguments).status;
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string Audio(int frames, char seed) {
  std::string bytes = test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, frames);
  for (size_t i = 0; i < bytes.size(); ++i)
    if (i % test_util::kCbr128Length >= 4) bytes[i] = seed;
  return bytes;
}

class CrashSafety : public ::testing::Test {
 protected:
  std::string Target() const { return dir_.Path("song.mp3"); }

  std::vector<std::string> Leftovers(const std::string& directory) const {
    std::vector<std::string> names;
    // The target's directory may lie in the temporary one.
    for (const auto& root : {directory, temp_.Root()})
      for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename() != "song.mp3" && entry.path() != directory)
          names.push_back(entry.path().filename().string());
    return names;
  }

  test_util::TempDir dir_;
  test_util::TempDir temp_;
  test_util::ScopedTempDirectory tempDirectory_{temp_.Root()};
};

struct ChangeCase {
  const char* name;
  std::string before;
  std::vector<std::string> arguments;  // the file's name follows
};

#ifdef TONLEIM_FAULT_HOOKS
// Stops every change at each of its file operations in turn; after each
// stop a second run puts the file back. Gives the number of stops. With
// byBlocks, the change must have grown or shrunk the file by whole blocks
// (the blocks went in or out at the start).
[[maybe_unused]] int StopAtEveryOperation(const std::vector<ChangeCase>& cases,
                                          const std::string& target,
                                          const std::function<std::vector<std::string>()>& leftovers,
                                          bool byBlocks = false) {
  int stops = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(target);
    // The new file, from a run that nobody stops.
    WriteAll(target, c.before);
    EXPECT_EQ(Tool(arguments).status, 0);
    const std::string after = ReadAll(target);
    EXPECT_NE(after, c.before);
    if (byBlocks) {
      const auto difference = static_cast<int64_t>(after.size()) -
                              static_cast<int64_t>(c.before.size());
      EXPECT_EQ(difference % 4096, 0) << difference;
    }

    for (int n = 1;; ++n) {
      SCOPED_TRACE("stopped at change " + std::to_string(n));
      WriteAll(target, c.before);
      const int status = RunStoppedAt(arguments, n);
      if (status != kStopped) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadAll(target), after);
        break;
      }
      ++stops;
      // The next run of any command puts the file back first.
      EXPECT_EQ(Tool({"show", target}).status, 0);
      const std::string now = ReadAll(target);
      EXPECT_TRUE(now == c.before || now == after);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
      if (n >= 200) {
        ADD_FAILURE() << "the change never ended";
        break;
      }
    }
  }
  return stops;
}
#endif

TEST_F(CrashSafety, AChangeStoppedAtAnyOperationLeavesTheOldOrTheNewFile) {
#if !defined(TONLEIM_FAULT_HOOKS)
  GTEST_SKIP() << "this build has no fault hook";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a fault harness: run in the normal build only";
#else
  const std::string audio = Audio(40, 0x21);
  const std::string v1 = test_util::ID3v1Tag("Old");
  const std::string smallTag = test_util::ID3v2TitleTag("Old", 0);
  const std::string roomyTag = test_util::ID3v2TitleTag("Old", 4000);
  const std::vector<ChangeCase> cases = {
      {"tag grown past its space", smallTag + audio,
       {"set", "--v2", "--title", std::string(300, 'T')}},
      {"tag changed in its space", roomyTag + audio, {"set", "--v2", "--title", "New"}},
      {"both tags set", smallTag + audio + v1, {"set", "--title", std::string(200, 'B')}},
      {"ID3v2 tag removed", roomyTag + audio + v1, {"remove", "--v2"}},
      {"both tags removed", smallTag + audio + v1, {"remove", "--both"}},
  };
  const int stops =
      StopAtEveryOperation(cases, Target(), [&] { return Leftovers(dir_.Root()); });
  RecordProperty("stops", stops);
  EXPECT_GT(stops, 20);
#endif
}

// The same on a file system that inserts and collapses blocks at the start
// of a file (the shifts are file operations too), with more than 1 MiB of
// audio behind the tag so that it does.
TEST_F(CrashSafety, AShiftingChangeStoppedAtAnyOperationLeavesTheOldOrTheNewFile) {
#if !defined(TONLEIM_FAULT_HOOKS)
  GTEST_SKIP() << "this build has no fault hook";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a fault harness: run in the normal build only";
#else
  std::string reason;
  const std::string base = test_util::ShiftingDirectory(&reason);
  if (base.empty()) GTEST_SKIP() << reason;
  test_util::TempDir shifting(base);
  const std::string target = shifting.Path("song.mp3");
  const std::string audio = Audio(2700, 0x21);  // 1.1 MB
  const std::string v1 = test_util::ID3v1Tag("Old");
  // A tag read without padding is written without it, and so always moved.
  const std::string smallTag = test_util::ID3v2TitleTag("Old", 40);
  const std::string vastTag = test_util::ID3v2TitleTag("Old", 600000);
  const std::string blockTag = test_util::ID3v2TitleTag("Old", 8192 - 24);
  ASSERT_EQ(blockTag.size(), 8192u);
  const std::vector<ChangeCase> cases = {
      {"tag grown by inserted blocks", smallTag + audio + v1,
       {"set", "--v2", "--title", std::string(5000, 'T')}},
      {"tag shrunk by collapsed blocks", vastTag + audio, {"set", "--v2", "--title", "New"}},
      {"both tags set, blocks inserted", smallTag + audio + v1,
       {"set", "--title", std::string(5000, 'B')}},
      {"tag of whole blocks removed", blockTag + audio + v1, {"remove", "--v2"}},
  };
  const int stops =
      StopAtEveryOperation(cases, target, [&] { return Leftovers(shifting.Root()); }, true);
  RecordProperty("stops", stops);
  EXPECT_GT(stops, 20);
#endif
}

TEST_F(CrashSafety, TheRecordOfAWriterStillAtWorkIsNotApplied) {
  const std::string before = test_util::ID3v2TitleTag("Old", 0) + Audio(10, 0x31);
  WriteAll(Target(), before);
  const std::string record = dir_.Path(".song.mp3.tonleim-undo");
  WriteAll(record, "a record of the writer at work");
  {
    // The writer holds the file's lock while its record exists.
    tagwerk::TFileStream writer(tagwerk::platform::Utf8ToU16(Target()),
                                tagwerk::TFileMode::ReadWriteExclusive);
    const tagwerk::TRecovery recovery = tagwerk::RecoverFile(tagwerk::platform::Utf8ToU16(Target()));
    EXPECT_EQ(recovery.Outcome, tagwerk::TRecoveryOutcome::InUse);
    const auto run = Tool({"show", Target()});
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(ReadAll(Target()), before);
  EXPECT_EQ(ReadAll(record), "a record of the writer at work");
}

TEST_F(CrashSafety, ARecordThatDoesNotMatchTheFileIsRefusedAndKept) {
  const std::string before = test_util::ID3v2TitleTag("Old", 0) + Audio(10, 0x31);
  WriteAll(Target(), before);
  const std::string record = dir_.Path(".song.mp3.tonleim-undo");
  WriteAll(record, "not a record of this file");
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"show", Target()}, {"set", "--title", "New", Target()}, {"remove", "--both", Target()}}) {
    SCOPED_TRACE(arguments[0]);
    const auto run = Tool(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(record), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("does not match the file"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  EXPECT_EQ(ReadAll(Target()), before);
  EXPECT_EQ(ReadAll(record), "not a record of this file");
}

}  // namespace
