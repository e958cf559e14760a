#include "tagwerk/support/TagHelpers.h"

#include <gtest/gtest.h>

#include <set>

#include <regex>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/Text.h"
#include "test_util/FaultInjection.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using platform::U16ToUtf8;
using platform::Utf8ToU16;
using test_util::TempDir;
using test_util::WriteFile;

TEST(Syncsafe, DecodeKeepsTopBits) {
  struct Case {
    std::array<uint8_t, 4> bytes;
    uint32_t expected;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x02, 0x01}, 257},
      {{0x7F, 0x7F, 0x7F, 0x7F}, 268435455},
      {{0x00, 0x00, 0x00, 0x00}, 0},
      {{0x00, 0x00, 0x00, 0x80}, 128},    // top bit lands in the next group
      {{0x00, 0x00, 0x80, 0x00}, 16384},
      {{0x00, 0x00, 0x01, 0x80}, 128},    // groups overlap and are ORed, not added
      {{0xFF, 0xFF, 0xFF, 0xFF}, (0xFFu << 21) | (0xFFu << 14) | (0xFFu << 7) | 0xFFu},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeSyncsafe(c.bytes.data()), c.expected)
        << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]) << " "
        << int(c.bytes[3]);
}

TEST(Syncsafe, EncodeUsesLow28BitsMostSignificantFirst) {
  struct Case {
    uint32_t value;
    std::array<uint8_t, 4> expected;
  };
  const Case cases[] = {
      {257, {0x00, 0x00, 0x02, 0x01}},
      {127, {0x00, 0x00, 0x00, 0x7F}},
      {128, {0x00, 0x00, 0x01, 0x00}},
      {268435455, {0x7F, 0x7F, 0x7F, 0x7F}},
      {268435456, {0x00, 0x00, 0x00, 0x00}},
      {0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeSyncsafe(c.value), c.expected) << c.value;
    const auto stored = EncodeSyncsafe(c.value);
    EXPECT_EQ(DecodeSyncsafe(stored.data()), c.value & 0x0FFFFFFF) << c.value;
  }
}

TEST(FrameIDs, ValidCharsAndTextFrames) {
  struct Case {
    std::string id;
    bool valid;
    bool text;
  };
  const Case cases[] = {
      {"TIT2", true, true}, {"TP1", true, true},   {"", true, false},
      {"tit2", false, false}, {"TI T", false, true}, {"TXX", true, true},
      {"TXXX", true, true}, {"TX", true, false},    {"WXXX", true, false},
      {"T-1", false, true}, {"COMM", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidFrameChars(c.id), c.valid) << c.id;
    EXPECT_EQ(IsTextFrameID(c.id), c.text) << c.id;
  }
}

TEST(ID3v11Record, ZeroThenNonZeroMakesVersion11) {
  struct Case {
    uint8_t byte125;
    uint8_t byte126;
    bool expected;
  };
  const Case cases[] = {{0, 7, true}, {0, 0, false}, {32, 7, false}, {0, 255, true}, {1, 0, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> record(128, 'x');
    record[125] = c.byte125;
    record[126] = c.byte126;
    EXPECT_EQ(IsID3v11Record(record.data()), c.expected)
        << int(c.byte125) << "/" << int(c.byte126);
  }
}

#ifdef _WIN32
TEST(FileDrive, IsTheDriveLetterOrTheNetworkShare) {
  struct Case {
    std::u16string name;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"C:\\Musik\\CD1\\Lied.mp3", u"C:"},
      {u"d:Lied.mp3", u"d:"},
      {u"\\\\server\\share\\CD1\\Lied.mp3", u"\\\\server\\share"},
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"\\\\server", u""},
      {u"\\Musik\\Lied.mp3", u""},
      {u"Lied.mp3", u""},
      {u"", u""},
  };
#else
TEST(FileDrive, AbsoluteNameGivesItsDirectory) {
  struct Case {
    std::u16string name;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"/music/cd1/song.mp3", u"/music/cd1"},
      {u"/song.mp3", u"/"},
      {u"song.mp3", u""},
      {u"cd1/song.mp3", u""},
      {u"", u""},
  };
#endif
  for (const auto& c : cases) EXPECT_EQ(FileDrive(c.name), c.expected) << U16ToUtf8(c.name);
}

TEST(TagFileExists, OnlyFilesAndLinksToFilesCount) {
  TempDir dir;
  WriteFile(dir.Path("file"), "x");
  EXPECT_TRUE(TagFileExists(Utf8ToU16(dir.Path("file"))));
#ifndef _WIN32  // symbolic links need a privilege on Windows
  ASSERT_EQ(::symlink(dir.Path("file").c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("gone").c_str(), dir.Path("dangling").c_str()), 0);
  EXPECT_TRUE(TagFileExists(Utf8ToU16(dir.Path("link"))));
  EXPECT_FALSE(TagFileExists(Utf8ToU16(dir.Path("dangling"))));
#endif
  EXPECT_FALSE(TagFileExists(Utf8ToU16(dir.Path("gone"))));
  EXPECT_FALSE(TagFileExists(Utf8ToU16(dir.Root())));
  EXPECT_FALSE(TagFileExists(u""));
}

using ScopedTmpDir = test_util::ScopedTempDirectory;

// Nobody can tell the next name: it has a random part of 16 hex digits.
TEST(TempTagFileName, EveryNameHasARandomPart) {
  TempDir dir;
  ScopedTmpDir tmp(dir.Root());
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::string name = U16ToUtf8(TempTagFileName());
    const std::string prefix = dir.Path("TagTemp.t");
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    const std::string random = name.substr(prefix.size());
    EXPECT_TRUE(std::regex_match(random, std::regex("[0-9A-F]{16}"))) << name;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_FALSE(TagFileExists(Utf8ToU16(name))) << "the name is only chosen, not created";
  }
}

TEST(TempTagFileName, TrimsLeadingBlanksFromTheDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows makes the temporary path absolute itself, blanks and all";
#endif
  TempDir dir;
  ScopedTmpDir tmp(" " + dir.Root());
  EXPECT_EQ(U16ToUtf8(TempTagFileName()).rfind(dir.Path("TagTemp.t"), 0), 0u);
}

TEST(ClusterPadding, FillsUpToTheNextWholeCluster) {
  TempDir dir;
  const std::u16string file = Utf8ToU16(dir.Path("song.mp3"));
  const int64_t cluster = platform::FileSystemBlockSize(platform::DrivePart(file) + platform::kPathSeparator);
  ASSERT_GT(cluster, 0);
  struct Case {
    const char* name;
    std::u16string file;
    bool useClustered;
    int64_t clusterSize;
  };
  const Case cases[] = {
      {"file system block size", file, true, cluster},
      {"clusters not wanted", file, false, 2048},
      {"relative name has no drive", u"song.mp3", true, 2048},
      {"directory that does not exist", u"/no/such/dir/song.mp3", true, 2048},
  };
  for (const auto& c : cases) {
    const int64_t size = c.clusterSize;
    EXPECT_EQ(ClusterPadding(c.file, c.useClustered, 0), size) << c.name;
    EXPECT_EQ(ClusterPadding(c.file, c.useClustered, size), size) << c.name;
    EXPECT_EQ(ClusterPadding(c.file, c.useClustered, size + 1), size - 1) << c.name;
    EXPECT_EQ(ClusterPadding(c.file, c.useClustered, 3 * size - 10), 10) << c.name;
  }
}

TEST(DefaultRatingEMail, NamesTheLibraryAndAnAddress) {
  const std::string& owner = DefaultRatingEMail();
  EXPECT_EQ(owner.rfind("TagWerk, ", 0), 0u);
  EXPECT_GT(owner.size(), std::string("TagWerk, ").size());
}

}  // namespace
