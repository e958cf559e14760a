/*
 * Checks the directory helpers: wildcard matching of names, listing the files of a folder that
 * match a pattern, and wildcard detection. The listing tests build real folders under a temporary
 * directory, with files, a subfolder and symbolic links, and compare results with what the file
 * system itself reports. Names pass between UTF-8 test literals and the UTF-16 text the services
 * take through the two small helpers.
 */
#include "services/Directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

std::u16string U16(const std::string& utf8) { return platform::Utf8ToU16(utf8); }

// Turns results back into UTF-8 so they can be compared with names read through std::filesystem.
std::vector<std::string> Utf8Names(const std::vector<std::u16string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back(platform::U16ToUtf8(name));
  return out;
}

struct PatternCase {
  const char* name;
  const char* pattern;
  bool matches;
};

// The cases show that '*' also matches an empty run (".mp3"), '?' exactly one character, a
// trailing ".*" also accepts a name without any dot, case folding reaches beyond ASCII ("Über"
// against "ü*"), and an empty pattern matches nothing.
TEST(MatchesPattern, WildcardsMatchCaseInsensitively) {
  const PatternCase cases[] = {
      {"Lied.MP3", "*.mp3", true},
      {"lied.mp3", "LIED.MP3", true},
      {"Lied.mp3x", "*.mp3", false},
      {"a.mp3", "?.mp3", true},
      {"ab.mp3", "?.mp3", false},
      {".mp3", "*.mp3", true},
      {"Über.mp3", "ü*", true},
      {"Lied", "*", true},
      {"Lied", "*.*", true},
      {"Lied", "Lied.*", true},
      {"Lied.txt", "Lied.*", true},
      {"Liedx", "Lied.*", false},
      {"a.b.c", "*.c", true},
      {"abc", "a*b*c", true},
      {"abxc", "a*b?c", true},
      {"abc", "a*b?c", false},
      {"abc", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(services::MatchesPattern(U16(c.name), U16(c.pattern)), c.matches)
        << c.name << " ~ " << c.pattern;
}

// The folder holds a hidden file, a non-matching text file, a directory named like a match, and
// links to a file, to nothing and to a directory; only names resolving to regular files are
// expected, hidden ones included.
TEST(MatchingFiles, TakesRegularFilesAndLinksToThemOnly) {
  test_util::TempDir dir;
  test_util::WriteFile(dir.Path("a.mp3"), "");
  test_util::WriteFile(dir.Path("B.MP3"), "");
  test_util::WriteFile(dir.Path(".hidden.mp3"), "");
  test_util::WriteFile(dir.Path("c.txt"), "");
  std::filesystem::create_directory(dir.Path("folder.mp3"));
  ASSERT_EQ(symlink("a.mp3", dir.Path("link.mp3").c_str()), 0);
  ASSERT_EQ(symlink("gone.mp3", dir.Path("dangling.mp3").c_str()), 0);
  ASSERT_EQ(symlink("folder.mp3", dir.Path("dirlink.mp3").c_str()), 0);

  // The file system's own order, as readdir gives it.
  std::vector<std::string> expected;
  // The expected order is taken from the directory iterator because the listing keeps the file
  // system's order rather than sorting.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Root())) {
    const std::string name = entry.path().filename().string();
    if (name == "a.mp3" || name == "B.MP3" || name == ".hidden.mp3" || name == "link.mp3")
      expected.push_back(name);
  }
  EXPECT_EQ(Utf8Names(services::MatchingFiles(U16(dir.Root()), u"*.mp3")), expected);
  // A root with a trailing slash works too, and "b.*" finds "B.MP3" regardless of case.
  EXPECT_EQ(services::MatchingFiles(U16(dir.Root() + "/"), u"b.*"), std::vector<std::u16string>{u"B.MP3"});
  // A missing folder yields an empty list.
  EXPECT_TRUE(services::MatchingFiles(U16(dir.Path("missing")), u"*").empty());
}

// A name that is not UTF-8 comes back with its odd byte escaped, and that
// text names the same file again.
TEST(MatchingFiles, NamesThatAreNotUtf8SurviveTheRoundTrip) {
  test_util::TempDir dir;
  // The single byte 0xE4 is not valid UTF-8 on its own.
  test_util::WriteFile(dir.Path("Lied\xE4.mp3"), "x");
  const std::u16string root = U16(dir.Root() + "/");
  const std::vector<std::u16string> found = services::MatchingFiles(root, u"lied?.MP3");
  // The odd byte 0xE4 comes back as the code unit 0xDCE4 (0xDC00 plus the byte), and '?' matches
  // that one unit.
  ASSERT_EQ(found, std::vector<std::u16string>{u"Lied\xDCE4.mp3"});
  EXPECT_TRUE(platform::FileExists(root + found.front()));
  EXPECT_TRUE(platform::RemoveFile(root + found.front()));
  EXPECT_FALSE(platform::FileExists(root + found.front()));
}

TEST(HasWildcards, FindsStarAndQuestionMark) {
  EXPECT_TRUE(services::HasWildcards(u"a*"));
  EXPECT_TRUE(services::HasWildcards(u"a?b"));
  EXPECT_FALSE(services::HasWildcards(u"a.mp3"));
}

}  // namespace
