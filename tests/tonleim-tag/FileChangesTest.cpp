// Files changed side by side: what each change prints comes out in the
// order the files were given, and one file under several names is changed
// by one change after the other, in that order.
#include "tonleim-tag/FileChanges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_util/ID3v2Builder.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"
#include "tonleim-tag/InProcessTool.h"
#include "tonleim-tag/Json.h"

namespace tagtool {
namespace {

TEST(FileChangesTest, OneFileUnderSeveralNamesIsFoundAsOne) {
  test_util::TempDir dir;
  const std::string a = dir.Path("a.mp3"), b = dir.Path("b.mp3");
  test_util::WriteFile(a, "a");
  test_util::WriteFile(b, "b");
  const std::string hardLink = dir.Path("hard.mp3"), symbolic = dir.Path("sym.mp3");
  std::filesystem::create_hard_link(a, hardLink);
  std::filesystem::create_symlink(b, symbolic);
  const std::string missing = dir.Path("missing.mp3");
  const FileChanges changes({a, b, a, hardLink, symbolic, missing, missing, dir.Path("other.mp3")});
  const std::vector<ptrdiff_t> expected = {-1, -1, 0, 2, 1, -1, 5, -1};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(changes.EarlierSameFile(i), expected[i]) << i;
}

TEST(FileChangesTest, OutputInTheGivenOrderAndEachFileChangedInTurn) {
  // Each change appends its number to its file by reading it and writing it
  // anew: two changes of one file at once would lose one of the numbers or
  // put them out of order.
  test_util::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(dir.Path("f" + std::to_string(i)));
    test_util::WriteFile(files.back(), "");
  }
  const std::string link = dir.Path("link");
  std::filesystem::create_hard_link(files[0], link);
  std::vector<std::string> paths;
  std::vector<std::string> expectedContent(3);
  std::string expectedOut, expectedErr;
  for (int i = 0; i < 40; ++i) {
    const int file = i % 3;
    paths.push_back(file == 0 && i % 2 == 1 ? link : files[static_cast<size_t>(file)]);
    expectedContent[static_cast<size_t>(file)] += std::to_string(i) + ",";
    expectedOut += "out " + std::to_string(i) + "\n";
    expectedErr += "err " + std::to_string(i) + "\n";
    if (i % 7 == 0) expectedErr += "tonleim-tag: " + paths.back() + ": problem " + std::to_string(i) + "\n";
  }
  std::ostringstream out, err;
  ToolOutput io{out, err};
  const int status = FileChanges(paths).Run(io, [&](size_t index, ToolOutput& shown) {
    shown.err << "err " << index << "\n";
    const std::string before = test_util::ReadFile(paths[index]);
    test_util::WriteFile(paths[index], before + std::to_string(index) + ",");
    shown.out << "out " << index << "\n";
    return index % 7 == 0 ? std::optional<std::string>("problem " + std::to_string(index)) : std::nullopt;
  });
  EXPECT_EQ(status, kExitFailure);
  EXPECT_EQ(out.str(), expectedOut);
  EXPECT_EQ(err.str(), expectedErr);
  for (size_t file = 0; file < 3; ++file) EXPECT_EQ(test_util::ReadFile(files[file]), expectedContent[file]);
}

std::string Audio() {
  return test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length, 40);
}

TEST(FileChangesTest, SetOnManyFilesPrintsAsOneAfterTheOtherAndChangesEach) {
  test_util::TempDir dir;
  std::vector<std::string> arguments = {"set", "--dry-run", "--title", "Neu"};
  std::string expectedOut;
  for (int i = 0; i < 20; ++i) {
    const std::string path = dir.Path("file" + std::to_string(i) + ".mp3");
    test_util::WriteFile(path, test_util::ID3v2TitleTag("Titel " + std::to_string(i), 64) + Audio());
    arguments.push_back(path);
    expectedOut += Tool({"set", "--dry-run", "--title", "Neu", path}).out;
  }
  const ToolRun dry = Tool(arguments);
  EXPECT_EQ(dry.status, kExitSuccess);
  EXPECT_EQ(dry.out, expectedOut);

  arguments.erase(arguments.begin() + 1);  // --dry-run
  arguments.push_back(arguments[3]);       // the first file a second time
  const std::string link = dir.Path("link.mp3");
  std::filesystem::create_hard_link(arguments[4], link);
  arguments.push_back(link);               // the second file under another name
  const ToolRun run = Tool(arguments);
  EXPECT_EQ(run.status, kExitSuccess);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  for (size_t i = 3; i < arguments.size(); ++i) {
    const Json shown = Json::parse(Tool({"show", "--json", arguments[i]}).out);
    EXPECT_EQ(shown["files"][0]["fields"]["title"], "Neu") << arguments[i];
    EXPECT_EQ(shown["files"][0]["id3v2"]["frames"].size(), 1u) << arguments[i];
  }
}

}  // namespace
}  // namespace tagtool
