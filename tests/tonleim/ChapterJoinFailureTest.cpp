// A join with /K whose every file operation, one at a time, fails: the join
// either ends with the output byte for byte as it was (and nothing left
// beside it or in the temporary folder), or completes with the chapters.
// The chapters are written by the tag writer after the audio, under a
// recovery record of their own; both halves must undo together.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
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
int failAt = 0;  // the operation that fails, counted from 1; 0: none
int operations = 0;

bool FailNth(tagwerk::platform::FileOperation operation, int64_t, int64_t) {
  // Reads too: a tag write that cannot read back what it saved must not
  // leave half a file either.
  if (operation == tagwerk::platform::FileOperation::Remove) return false;
  return ++operations == failAt;
}
#endif

class ChapterJoinFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    services::InitLocale();
    // Every run flushes its recovery record: on a memory file system where
    // there is one, a hundred runs take a second instead of several.
    char shm[] = "/dev/shm/tonleim-chapters-XXXXXX";
    if (std::filesystem::is_directory("/dev/shm") && ::mkdtemp(shm)) root_ = shm;
    else root_ = dir_.Root();
    std::filesystem::create_directory(Path("work"));
    std::filesystem::create_directory(Path("tmp"));
    if (const char* previous = std::getenv("TMPDIR")) savedTmpdir_ = previous;
    ::setenv("TMPDIR", Path("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (root_ != dir_.Root()) std::filesystem::remove_all(root_);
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
    test_util::WorkingDirectory here(Path("work"));
    test_util::ScriptedConsole console("F\r");
    services::SetProgramArguments(arguments);
    TOptions options;
    if (ParseCommandLine(options) == TCommandLine::Join) ::Run(options);
    return console.Output();
  }

  std::vector<std::string> Entries(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(folder)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  test_util::TempDir dir_;
  std::string root_;
  std::string savedTmpdir_;
};

TEST_F(ChapterJoinFailure, EveryFailingOperationLeavesTheOldOutputOrTheWholeNewOne) {
#ifndef TONLEIM_FAULT_HOOKS
  GTEST_SKIP() << "this build has no fault hook";
#else
  const std::string audio = test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 20);
  // A tag with little padding (the chapters make it grow and move the
  // audio) and one with room for them (written in place).
  for (const size_t padding : {size_t{0}, size_t{2000}}) {
    SCOPED_TRACE(padding);
    const std::string output = test_util::ID3v2TitleTag("Alt", padding) + audio + test_util::ID3v1Tag("Alt");
    WriteFile(Path("work/in.mp3"), test_util::ID3v2TitleTag("Neu", 0) + audio);
    bool completed = false;
    bool fired = true;
    int failures = 0;
    for (failAt = 1; fired && failAt < 1000; ++failAt) {
      SCOPED_TRACE(failAt);
      WriteFile(Path("work/out.mp3"), output);
      operations = 0;
      tagwerk::platform::SetFaultHook(FailNth);
      const std::string shown = RunJoin({"out.mp3", "in.mp3", "/K"});
      tagwerk::platform::SetFaultHook(nullptr);
      fired = operations >= failAt;
      completed = shown.find("wurde erfolgreich") != std::string::npos;
      if (!completed) {
        ++failures;
        ASSERT_NE(shown.find("<beep>"), std::string::npos) << shown;  // and its message
        ASSERT_TRUE(ReadFile(Path("work/out.mp3")) == output) << shown;
      }
      ASSERT_EQ(Entries("work"), (std::vector<std::string>{"in.mp3", "out.mp3"})) << shown;
      ASSERT_TRUE(Entries("tmp").empty()) << shown;
    }
    ASSERT_FALSE(fired) << "the last run met no failure";
    ASSERT_TRUE(completed);
    EXPECT_GT(failures, 10) << "failures in the join and in the tag write";
    tagwerk::TID3v2Tag tag;
    ASSERT_EQ(tag.ReadFromFile(tagwerk::platform::Utf8ToU16(Path("work/out.mp3"))), tagwerk::MP3ERR_None);
    const auto chapters = tag.GetChapters();
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_TRUE(chapters[0].Title == u"Alt");
    EXPECT_TRUE(chapters[1].Title == u"Neu");
    EXPECT_TRUE(tag.Title() == u"Alt");
  }
#endif
}

}  // namespace
