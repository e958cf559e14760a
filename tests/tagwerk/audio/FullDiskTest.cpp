// A full disk at every fill level, on a small tmpfs of its own (root only):
// a write of both tags either completes or fails with the file as it was,
// and leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tagwerk/audio/MP3File.h"
#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

// A 2 MiB tmpfs leaves room for the song, and a filler file can take that room away step by step.
constexpr int64_t kDiskSize = 2 * 1024 * 1024;
// Fill levels run from 0 to 42 × 48 KiB = 2064384 bytes. That gives 43 passes, because a 43rd step
// would exceed kDiskSize.
constexpr int64_t kFillStep = 48 * 1024;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // The temporary stream truncates, writes and is closed at the end of this statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes zeros until the file has `size` bytes or the disk is full.
void Fill(const std::string& path, int64_t size) {
  // The loop stops once the stream goes bad on a full disk. The last chunk is cut to what remains:
  // a size of 5000 writes 4096 bytes, then 904.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string chunk(4096, '\0');
  for (int64_t done = 0; done < size && out; done += static_cast<int64_t>(chunk.size()))
    out.write(chunk.data(), static_cast<std::streamsize>(std::min<int64_t>(4096, size - done)));
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounting needs an effective user ID of 0.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    disk_ = dir_.Path("disk");
    std::filesystem::create_directory(disk_);
    const std::string options = "size=" + std::to_string(kDiskSize);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    // gtest also calls TearDown after a skip in SetUp, so this flag limits the unmount to a tmpfs
    // that was really mounted.
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount(disk_.c_str());
  }

  test_util::TempDir dir_;
  test_util::TempDir temp_;
  // This member is initialised after temp_, which is declared above it, so the root it takes
  // already exists.
  test_util::ScopedTempDirectory tempDirectory_{temp_.Root()};
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AWriteOfBothTagsCompletesOrLeavesTheFileAsItWas) {
  // A handler that does nothing replaces the default one for the duration of the loop, where write
  // failures are expected. The empty handler at the end resets it.
  SetErrorBoxHandler([](const std::u16string&, const std::u16string&) {});
  const std::string target = disk_ + "/song.mp3";
  // The song is about 584 KB: a small tag, 1400 frames of 417 bytes and a 128-byte ID3v1 tag.
  const std::string before = test_util::ID3v2TitleTag("Old", 0) +
                             test_util::MpegFrames(test_util::Cbr128(), test_util::kCbr128Length,
                                                   1400) +
                             test_util::ID3v1Tag("Old");
  const std::string picture(30000, 'P');
  int failures = 0;
  int successes = 0;
  for (int64_t filler = 0; filler < kDiskSize; filler += kFillStep) {
    SCOPED_TRACE("filler of " + std::to_string(filler) + " bytes");
    // Each pass starts from the same file. The filler of the previous pass has already been
    // removed, so this write has room.
    WriteAll(target, before);
    ASSERT_EQ(ReadAll(target), before);
    Fill(disk_ + "/filler", filler);

    TMP3File file;
    ASSERT_EQ(file.ReadFromFile(platform::Utf8ToU16(target)), FileErr_None);
    file.SetTitle(u"New title");
    TMemoryStream data;
    data.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
    file.ID3v2Tag().SetPicture("image/jpeg", 3, u"cover", &data);
    file.SetTagWriteMode(id3_both);
    const TAudioError result = file.WriteToFile(platform::Utf8ToU16(target));
    const std::string now = ReadAll(target);
    // Success must mean that both the picture bytes and the new title are in the file.
    if (result == FileErr_None) {
      ++successes;
      EXPECT_NE(now.find(picture), std::string::npos);
      EXPECT_NE(now.find("New title"), std::string::npos);
    } else {
      ++failures;
      // Failure must leave the file byte for byte as it was and carry a reason.
      EXPECT_EQ(now, before) << "result " << int{result};
      EXPECT_FALSE(file.LastResult().Reason.empty());
    }
    // With the filler gone, song.mp3 must be the only entry on the disk. The temporary directory
    // must also be empty, so a failed write leaves no partial copies.
    std::filesystem::remove(disk_ + "/filler");
    for (const auto& entry : std::filesystem::directory_iterator(disk_))
      EXPECT_EQ(entry.path().filename(), "song.mp3");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Root()));
  }
  // Both outcomes must occur, so the fill levels really cross the point where the write stops
  // fitting.
  EXPECT_GT(failures, 0) << "some fill level leaves too little room";
  EXPECT_GT(successes, 0) << "an empty disk has room";
  SetErrorBoxHandler({});
}

}  // namespace
