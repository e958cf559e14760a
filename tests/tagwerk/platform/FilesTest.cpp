/*
 * Exercises the platform file helpers on real files in a temporary directory, with names passed as
 * UTF-16 made from UTF-8 paths. The cases cover which entries count as existing non-directories,
 * whole-file reads with the errno they report, and names holding non-UTF-8 bytes carried as
 * escapes.
 */
#include "tagwerk/platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tagwerk/platform/Text.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

std::u16string U16(const std::string& utf8) { return platform::Utf8ToU16(utf8); }

TEST(ExistsAsNonDirectory, TakesFilesPipesAndDevicesButNoDirectory) {
  test_util::TempDir dir;
  test_util::WriteFile(dir.Path("file"), "x");
  ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path("folder"));
  std::filesystem::create_symlink(dir.Path("pipe"), dir.Path("link"));
  std::filesystem::create_symlink(dir.Path("nix"), dir.Path("dangling"));
  // A link counts by its target: one to the pipe is true, a dangling one false, as is the empty
  // name.
  const std::pair<std::string, bool> cases[] = {
      {dir.Path("file"), true},     {dir.Path("pipe"), true},      {dir.Path("link"), true},
      {"/dev/null", true},          {dir.Path("folder"), false},   {dir.Path("nix"), false},
      {dir.Path("dangling"), false}, {"", false},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(platform::ExistsAsNonDirectory(U16(name)), exists) << name;
}

TEST(ReadWholeFile, ReadsToTheEndAndReportsWhatFails) {
  test_util::TempDir dir;
  const std::string big(200 * 1024 + 7, 'a');  // more than one read
  test_util::WriteFile(dir.Path("big"), big);
  // Preset content shows that the read replaces the string instead of appending to it.
  std::string bytes = "old";
  EXPECT_EQ(platform::ReadWholeFile(U16(dir.Path("big")), bytes), 0);
  EXPECT_TRUE(bytes == big);

  EXPECT_EQ(platform::ReadWholeFile(U16(dir.Path("nix")), bytes), ENOENT);
  // A failed read leaves the string empty rather than holding the previous file's content.
  EXPECT_EQ(bytes, "");
  // Reading a process's memory from its start fails with an I/O error.
  EXPECT_EQ(platform::ReadWholeFile(u"/proc/self/mem", bytes), EIO);
}

// Names are the program's text; a byte that is not UTF-8 travels as its
// escape and still names the file on disk.
TEST(Files, NamesThatAreNotUtf8ReachTheRightFile) {
  test_util::TempDir dir;
  std::filesystem::create_directory(dir.Path("d\xFC"));
  test_util::WriteFile(dir.Path("d\xFC/f\xE4.txt"), "inhalt");
  // Byte 0xFC on disk is named here by U+DCFC and 0xE4 by U+DCE4: the byte sits in the low half of
  // a lone surrogate.
  const std::u16string folder = U16(dir.Root()) + u"/d\xDCFC";
  const std::u16string file = folder + u"/f\xDCE4.txt";

  EXPECT_TRUE(platform::DirectoryExists(folder));
  EXPECT_TRUE(platform::FileExists(file));
  std::string bytes;
  EXPECT_EQ(platform::ReadWholeFile(file, bytes), 0);
  EXPECT_EQ(bytes, "inhalt");
  EXPECT_EQ(platform::AbsolutePath(folder + u"/x/../f\xDCE4.txt"), file);
  std::u16string root;
  // Neither neu nor neu.mp3 exists, yet a size comes back and root is set to folder.
  EXPECT_GT(platform::FileSystemSize(folder + u"/neu/neu.mp3", &root), 0);
  EXPECT_EQ(root, folder);
  EXPECT_TRUE(platform::CreateFileExclusive(folder + u"/neu\xDCFF"));
  // U+DCFF in the name is written to disk as byte 0xFF.
  EXPECT_TRUE(std::filesystem::exists(dir.Path("d\xFC/neu\xFF")));
  EXPECT_TRUE(platform::RemoveFile(file));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("d\xFC/f\xE4.txt")));
}

}  // namespace
