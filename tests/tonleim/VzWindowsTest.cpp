/*
 * Tests the temporary-file and drive helpers on POSIX builds. GetTempDir and GetTempFile follow
 * TMPDIR, which each test points at its own directory through TempDirVariable for as long as that
 * object lives. With number 0, GetTempFile is expected to create an empty file with mode 0600
 * named from at most three prefix characters and up to four hex digits, or to give an empty name
 * when nothing can be made. DriveSize and DriveReady are checked on paths that exist and paths
 * that don't.
 */
#include "tonleim/VzWindows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "tagwerk/platform/Text.h"
#include "tonleim/VzDisk.h"
#include "test_util/RunTool.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// Points TMPDIR somewhere else while it lives.
class TempDirVariable {
 public:
  // Whether TMPDIR was set at all is recorded, so that the destructor unsets it rather than
  // leaving an empty value behind.
  explicit TempDirVariable(const std::string& value) {
    const char* old = std::getenv("TMPDIR");
    hadValue_ = old != nullptr;
    if (old) previous_ = old;
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TempDirVariable() {
    if (hadValue_)
      setenv("TMPDIR", previous_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool hadValue_ = false;
  std::string previous_;
};

std::string Utf8(const std::u16string& text) { return platform::U16ToUtf8(text); }

TEST(GetTempDir, IsTheTmpdirVariableEndingWithASeparator) {
  test_util::TempDir dir;
  TempDirVariable variable(dir.Root());
  EXPECT_EQ(Utf8(GetTempDir()), dir.Root() + "/");
}

TEST(GetTempFile, CreatesAnEmptyPrivateFileUnderAFreeName) {
  test_util::TempDir dir;
  TempDirVariable variable(dir.Root());
  // Occupy a good part of the names so that the search has to step on.
  std::set<std::string> names;
  // Forty names take up numbers, so later calls must step past taken ones; each name must be new
  // and must be an empty regular file with permissions 0600.
  for (int i = 0; i < 40; ++i) {
    const std::string name = Utf8(GetTempFile(u"Mp3", 0));
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_TRUE(std::regex_match(name, std::regex(dir.Root() + "/Mp3[0-9A-F]{1,4}\\.TMP"))) << name;
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(GetTempFile, UsesAtMostThreeCharactersOfThePrefix) {
  test_util::TempDir dir;
  TempDirVariable variable(dir.Root());
  const std::string name = Utf8(GetTempFile(u"Tonleim", 0));
  EXPECT_TRUE(std::regex_match(name, std::regex(dir.Root() + "/Ton[0-9A-F]{1,4}\\.TMP"))) << name;
}

TEST(GetTempFile, AGivenNumberNamesAFileWithoutCreatingIt) {
  test_util::TempDir dir;
  TempDirVariable variable(dir.Root());
  // Only the low four hex digits of 0x1234A, 234A, appear in the name, and with a nonzero number
  // the file is not created.
  const std::string name = Utf8(GetTempFile(u"ab", 0x1234A));
  EXPECT_EQ(name, dir.Root() + "/ab234A.TMP");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(GetTempFile, GivesAnEmptyNameWhenNothingCanBeCreated) {
  test_util::TempDir dir;
  // The directory named here doesn't exist, so no file can be made in it.
  TempDirVariable variable(dir.Path("missing"));
  EXPECT_EQ(GetTempFile(u"Mp3", 0), u"");
}

TEST(DriveSize, AnswersForMissingFilesOnAReadyFileSystem) {
  test_util::TempDir dir;
  std::u16string root;
  // The file is missing, yet the call still gives a positive size and fills in the test directory
  // as the root.
  EXPECT_GT(DriveSize(platform::Utf8ToU16(dir.Path("no/such/file.mp3")), &root), 0);
  EXPECT_EQ(Utf8(root), dir.Root());
  EXPECT_TRUE(DriveReady(platform::Utf8ToU16(dir.Path("x.mp3"))));
}

TEST(DriveSize, ARelativeNameTestsTheCurrentDirectory) {
  test_util::TempDir dir;
  // The current directory is changed for this test only, so the relative name is resolved against
  // it.
  test_util::WorkingDirectory cwd(dir.Root());
  std::u16string root;
  EXPECT_GT(DriveSize(u"nix.mp3", &root), 0);
  EXPECT_EQ(Utf8(root), std::filesystem::current_path().string());
}

}  // namespace
