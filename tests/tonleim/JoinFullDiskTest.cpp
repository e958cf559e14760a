// A join on a full disk, at fill levels in steps, on a small tmpfs of its
// own (root only): the join completes, or it ends with the beep and the
// full-disk message, exit status 2 and the output exactly as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "services/Process.h"
#include "test_util/FaultInjection.h"
#include "test_util/MpegFrames.h"
#include "test_util/RunTool.h"
#include "test_util/ScriptedConsole.h"
#include "test_util/TempDir.h"
#include "tonleim/InProcessJoin.h"
#include "tonleim/Run.h"
#include "tonleim/Tonleim.h"

namespace {

using test_util::ReadFile;
using test_util::WriteFile;

// The tmpfs holds 1 MiB; with 40 KiB steps the loop below tries 26 fill levels (0, 40960, ...
// 1024000) for each of the two join modes.
constexpr int64_t kDiskSize = 1024 * 1024;
constexpr int64_t kFillStep = 40 * 1024;

using test_util::CbrFrames;

// Writes zeros until the file has `size` bytes or the disk is full.
void Fill(const std::string& path, int64_t size) {
  // Truncating lets each fill level start from an empty filler; the loop stops early once the
  // stream fails, so on a full disk the file ends up shorter than `size`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string chunk(4096, '\0');
  for (int64_t done = 0; done < size && out; done += static_cast<int64_t>(chunk.size()))
    out.write(chunk.data(), static_cast<std::streamsize>(std::min<int64_t>(4096, size - done)));
}

class JoinFullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves mounted_ false, so TearDown never unmounts a tmpfs that was never
    // mounted.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    disk_ = dir_.Path("disk");
    std::filesystem::create_directory(disk_);
    const std::string options = "size=" + std::to_string(kDiskSize);
    if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, options.c_str()) != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here";
    mounted_ = true;
    services::InitLocale();
  }
  void TearDown() override {
    services::SetProgramArguments(std::vector<std::string>{});
    if (mounted_) ::umount(disk_.c_str());
  }

  int Join(const std::vector<std::string>& arguments) {
    const test_util::JoinRun run = test_util::JoinInProcess(dir_.Root(), arguments);
    shown_ = run.shown;
    return run.status;
  }

  test_util::TempDir dir_;
  test_util::TempDir temp_;
  // Declared after temp_, so temp_ already exists when this makes it the temporary folder; the
  // test then checks that the folder is empty after every join.
  test_util::ScopedTempDirectory tempDirectory_{temp_.Root()};
  std::string disk_;
  bool mounted_ = false;
  std::string shown_;
};

TEST_F(JoinFullDisk, AJoinCompletesOrLeavesTheOutputAsItWas) {
  // Only the output lies on the small tmpfs; in1.mp3 sits in dir_'s root, where the join runs, so
  // only the output's writes use up the disk's room.
  const std::string output = disk_ + "/out.mp3";
  const std::string before =
      test_util::ID3v2TitleTag("Out", 100) + CbrFrames(600, 0x21) + test_util::ID3v1Tag("Out");
  WriteFile(dir_.Path("in1.mp3"), CbrFrames(250, 0x31));
  for (const bool front : {false, true}) {
    SCOPED_TRACE(front ? "/V" : "append");
    std::vector<std::string> arguments = {output, "in1.mp3"};
    if (front) arguments.push_back("/V");
    WriteFile(output, before);
    // A run on the unfilled disk gives the reference result that every later successful run must
    // match byte for byte.
    ASSERT_EQ(Join(arguments), 0) << shown_;
    const std::string after = ReadFile(output);
    int failures = 0;
    int successes = 0;
    for (int64_t filler = 0; filler < kDiskSize; filler += kFillStep) {
      SCOPED_TRACE("filler of " + std::to_string(filler) + " bytes");
      WriteFile(output, before);
      Fill(disk_ + "/filler", filler);
      const int status = Join(arguments);
      if (status == 0) {
        ++successes;
        EXPECT_TRUE(ReadFile(output) == after);
      } else {
        ++failures;
        EXPECT_EQ(status, 2);
        // A join that fails must leave the output byte for byte as it was before.
        EXPECT_TRUE(ReadFile(output) == before);
        const std::string message =
            "<beep>\r\nAuf dem Laufwerk von \"" + output + "\" ist nicht genug Platz frei!\r\n";
        EXPECT_NE(shown_.find(message), std::string::npos) << shown_;
      }
      // The filler is removed first, so the check below sees only what the join left on the disk:
      // the output and nothing else.
      std::filesystem::remove(disk_ + "/filler");
      for (const auto& entry : std::filesystem::directory_iterator(disk_))
        EXPECT_EQ(entry.path().filename(), "out.mp3");
      EXPECT_TRUE(std::filesystem::is_empty(temp_.Root()));
    }
    EXPECT_GT(failures, 0) << "some fill level leaves too little room";
    EXPECT_GT(successes, 0) << "an empty disk has room";
  }
}

}  // namespace
