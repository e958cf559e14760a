// The run learns whether it created the output from the open itself: a
// file that appears after every look at the name, just before the join
// opens it, is someone else's and is never deleted, however the join ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/Locale.h"
#include "services/Process.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using test_util::ReadFile;
using test_util::WriteFile;

// Plants a file under the output's name when the progress line is shown:
// after the run's own look at the name, before the join opens it.
class PlantingConsole : public test_util::ScriptedConsole {
 public:
  PlantingConsole(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}
  void Write(const std::u16string& text) override {
    ScriptedConsole::Write(text);
    if (text.find(u"Erstelle Outdatei \"") == 0) WriteFile(name_, bytes_);
  }

 private:
  std::string name_;
  std::string bytes_;
};

TEST(RunOutput, AFileThatAppearsBeforeTheOpenIsNeverDeleted) {
  services::InitLocale();
  test_util::TempDir dir;
  test_util::WorkingDirectory here(dir.Root());
  WriteFile(dir.Path("in.mp3"), test_util::Cbr128Stream("", 3 * test_util::kCbr128Length));
  // No recovery record can be made (its name is taken by a folder): the
  // join fails right after opening.
  std::filesystem::create_directory(dir.Path(".out.mp3.tonleim-undo.next"));
  const std::string planted = "someone else's file";
  PlantingConsole console(dir.Path("out.mp3"), planted);
  services::SetProgramArguments(std::vector<std::string>{"out.mp3", "in.mp3"});
  TOptions options;
  ASSERT_EQ(ParseCommandLine(options), TCommandLine::Join) << console.Output();
  const TRunOutcome outcome = ::Run(options);
  services::SetProgramArguments(std::vector<std::string>{});
  EXPECT_TRUE(outcome.Failed);
  EXPECT_EQ(ExitStatusOf(options, outcome), 2);
  EXPECT_NE(console.Output().find("Die Outdatei \"out.mp3\" konnte nicht geöffnet werden!"), std::string::npos)
      << console.Output();
  ASSERT_TRUE(std::filesystem::exists(dir.Path("out.mp3")));
  EXPECT_EQ(ReadFile(dir.Path("out.mp3")), planted);
}

TEST(RunOutput, AnOutputTheJoinCreatedIsRemovedWhenItFails) {
  services::InitLocale();
  test_util::TempDir dir;
  test_util::WorkingDirectory here(dir.Root());
  WriteFile(dir.Path("in.mp3"), test_util::Cbr128Stream("", 3 * test_util::kCbr128Length));
  // The output may not grow: the join fails once it has begun.
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  test_util::ScopedFileSizeLimit limit(100);
  test_util::ScriptedConsole console;
  services::SetProgramArguments(std::vector<std::string>{"out.mp3", "in.mp3"});
  TOptions options;
  ASSERT_EQ(ParseCommandLine(options), TCommandLine::Join);
  const TRunOutcome outcome = ::Run(options);
  services::SetProgramArguments(std::vector<std::string>{});
  EXPECT_TRUE(outcome.Failed);
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out.mp3")));
}

struct StatusCase {
  const char* name;
  TRunOutcome outcome;
  int missing;
  int status;
};

TEST(RunOutput, ExitStatusFollowsWhatWasJoined) {
  const StatusCase cases[] = {
      {"all joined", {2, 0, false, 0}, 0, 0},
      {"one skipped in the join", {2, 1, false, 0}, 0, 1},
      {"one missing on the command line", {1, 0, false, 0}, 1, 1},
      {"none joined", {0, 2, false, 0}, 0, 2},
      {"failed after joining some", {3, 0, true, 0}, 0, 2},
      {"interrupted", {1, 0, true, 15}, 0, 2},
  };
  for (const auto& c : cases) {
    TOptions options;
    options.MissingInputs = c.missing;
    EXPECT_EQ(ExitStatusOf(options, c.outcome), c.status) << c.name;
  }
}

}  // namespace
