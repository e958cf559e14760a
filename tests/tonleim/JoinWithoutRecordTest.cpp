// A join into an output whose folder cannot hold a recovery record (made
// immutable, which holds even for root): the tail goes to the temporary
// folder, the user is warned that the change is not crash-safe, and the
// join still completes or leaves the output as it was. Root only, on a file
// system that knows the immutable flag (not a tmpfs).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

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

using test_util::CbrFrames;

// Sets or clears the immutable flag of a folder; false where that is not
// possible (not root, a file system without the flag).
bool SetImmutable(const std::string& folder, bool immutable) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

const char kWarning[] =
    "Neben der Outdatei \"locked/out.mp3\" kann keine Wiederherstellungsdatei angelegt werden, "
    "die Änderung ist nicht absturzsicher!\r\n";

class JoinWithoutRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the immutable flag needs root";
    folder_ = dir_.Path("locked");
    std::filesystem::create_directory(folder_);
    WriteFile(folder_ + "/out.mp3", before_);
    WriteFile(dir_.Path("in1.mp3"), CbrFrames(40, 0x31));
    if (!SetImmutable(folder_, true)) GTEST_SKIP() << "this file system has no immutable flag";
    locked_ = true;
    services::InitLocale();
  }
  void TearDown() override {
    services::SetProgramArguments(std::vector<std::string>{});
    if (locked_) SetImmutable(folder_, false);
    if (mounted_) ::umount(temp_.Root().c_str());
  }

  int Join(const std::vector<std::string>& arguments) {
    const test_util::JoinRun run = test_util::JoinInProcess(dir_.Root(), arguments);
    shown_ = run.shown;
    return run.status;
  }

  void ExpectOnlyTheOutputInItsFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      EXPECT_EQ(entry.path().filename(), "out.mp3");
  }

  const std::string before_ =
      test_util::ID3v2TitleTag("Out", 100) + CbrFrames(200, 0x21) + test_util::ID3v1Tag("Out");
  test_util::TempDir dir_;
  test_util::TempDir temp_;
  test_util::ScopedTempDirectory tempDirectory_{temp_.Root()};
  std::string folder_;
  bool locked_ = false;
  bool mounted_ = false;
  std::string shown_;
};

TEST_F(JoinWithoutRecord, TheJoinWarnsAndCompletesThroughTheTemporaryFolder) {
  for (const bool front : {false, true}) {
    SCOPED_TRACE(front ? "/V" : "append");
    ASSERT_TRUE(SetImmutable(folder_, false));
    WriteFile(folder_ + "/out.mp3", before_);
    ASSERT_TRUE(SetImmutable(folder_, true));
    std::vector<std::string> arguments = {"locked/out.mp3", "in1.mp3"};
    if (front) arguments.push_back("/V");
    ASSERT_EQ(Join(arguments), 0) << shown_;
    EXPECT_NE(shown_.find(kWarning), std::string::npos) << shown_;
    const std::string joined = ReadFile(folder_ + "/out.mp3");
    const std::string added = CbrFrames(40, 0x31);
    EXPECT_EQ(joined.size(), before_.size() + added.size());
    EXPECT_NE(joined.find(added), std::string::npos);
    ExpectOnlyTheOutputInItsFolder();
    EXPECT_TRUE(std::filesystem::is_empty(temp_.Root()));
  }
}

TEST_F(JoinWithoutRecord, AFullTemporaryFolderLeavesTheOutputAsItWas) {
  // A temporary folder too small for the saved tail.
  if (::mount("tmpfs", temp_.Root().c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  mounted_ = true;
  ASSERT_EQ(Join({"locked/out.mp3", "in1.mp3", "/V"}), 2) << shown_;
  EXPECT_NE(shown_.find(kWarning), std::string::npos) << shown_;
  EXPECT_NE(shown_.find("<beep>\r\nAuf dem Laufwerk von \"locked/out.mp3\" ist nicht genug Platz frei!\r\n"),
            std::string::npos)
      << shown_;
  EXPECT_TRUE(ReadFile(folder_ + "/out.mp3") == before_);
  ExpectOnlyTheOutputInItsFolder();
  EXPECT_TRUE(std::filesystem::is_empty(temp_.Root()));
}

}  // namespace
