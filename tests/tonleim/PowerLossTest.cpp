// A power loss at any point of a change leaves a file that the next open
// puts back to what it was, or that already is what the change made: byte
// for byte, with no record or copy left over. Each change runs once with its
// file operations recorded; every state a crash can leave on the disk
// (test_util/CrashStates.h) is rebuilt in a folder of its own and opened
// through the library's read path, which recovers first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tagwerk/audio/MP3File.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/FileChange.h"
#include "tagwerk/platform/Files.h"
#include "tagwerk/platform/OperationRecorder.h"
#include "tagwerk/platform/Text.h"
#include "test_util/CrashStates.h"
#include "test_util/MpegFrames.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"
#include "tonleim/InProcessJoin.h"

#if defined(TONLEIM_FAULT_HOOKS) && !defined(TONLEIM_SANITIZED)

namespace {

using namespace tagwerk;
namespace platform = tagwerk::platform;
using test_util::ReadFile;
using test_util::WriteFile;

// Audio frames whose bodies differ from frame to frame and file to file,
// so that a frame put back at the wrong place shows.
std::string NumberedFrames(int count, int seed) {
  // Uses only the first 4 bytes, the frame header, of one 128 kbit/s frame; the loop below writes
  // every body byte from a pattern. For example, frame 0, byte 4, seed 1 gives (0 + 28 + 29) &
  // 0x7F = 57.
  const std::string header = test_util::MpegFrame(test_util::Cbr128(), 4);
  std::string frames;
  frames.reserve(static_cast<size_t>(count) * test_util::kCbr128Length);
  for (int i = 0; i < count; ++i) {
    frames += header;
    for (size_t j = 4; j < test_util::kCbr128Length; ++j)
      frames += static_cast<char>((i * 131 + static_cast<int>(j) * 7 + seed * 29) & 0x7F);
  }
  return frames;
}

// A tag of exactly `size` bytes: a title and padding.
std::string TitleTagOfSize(const std::string& title, size_t size) {
  // Measures the tag with no padding and pads it by the rest, so the result is exactly `size`
  // bytes; `size` must be at least that unpadded length, since the subtraction is unsigned.
  return test_util::ID3v2TitleTag(title, size - test_util::ID3v2TitleTag(title, 0).size());
}

// More than the writers move byte by byte: the block paths start here.
constexpr int kFramesBeyondOneMiB = 2600;

std::u16string Wide(const std::string& name) { return platform::Utf8ToU16(name); }

// Counts as success only when the in-process join returns status 0.
bool Join(const std::string& directory, const std::vector<std::string>& arguments) {
  return test_util::JoinInProcess(directory, arguments).status == 0;
}

// One change under test: the folder's files before it, the file it changes or creates, and a
// callable that performs the change in a given folder and returns false if any step reports an
// error.
struct Scenario {
  const char* name;
  std::map<std::string, std::string> files;  // the folder before the change
  std::string target;
  std::function<bool(const std::string& directory)> change;
  // The change must shift blocks (insert or collapse a range), which needs
  // a file system that can.
  bool blockPath = false;
};

// Counts over the replayed crash states of one scenario: tried always equals restored plus broken,
// and only the first five fault texts are kept.
struct Figures {
  int tried = 0;
  int restored = 0;
  int broken = 0;
  int silent = 0;  // broken although the open reported nothing wrong
  std::vector<std::string> faults;
};

// The padded tag has 2048 bytes of padding, room for a short title; the tight one has 100, which a
// 30000-character comment cannot fit, so those changes must grow the tag. Scenarios marked true
// work on the file over 1 MiB and must reach the block-shifting path.
std::vector<Scenario> Scenarios() {
  const std::string small = NumberedFrames(60, 1);
  const std::string large = NumberedFrames(kFramesBeyondOneMiB, 2);
  const std::string input = NumberedFrames(25, 3);
  const std::string input2 = NumberedFrames(20, 4);
  const std::string padded = test_util::ID3v2TitleTag("Alt", 2048);
  const std::string tight = test_util::ID3v2TitleTag("Alt", 100);
  const auto setTitle = [](const std::string& file, const std::u16string& title,
                           const std::u16string& comment) {
    TID3v2Tag tag;
    if (tag.ReadFromFile(Wide(file)) != MP3ERR_None) return false;
    tag.SetTitle(title);
    if (!comment.empty()) tag.SetComment(comment);
    return tag.WriteToFile(Wide(file)) == MP3ERR_None;
  };
  const std::u16string longComment(30000, u'k');
  const auto setBoth = [](const std::string& file, const std::u16string& comment) {
    TMP3File mp3;
    if (mp3.ReadFromFile(Wide(file)) != FileErr_None) return false;
    mp3.SetTagWriteMode(id3_both);
    mp3.SetTitle(u"Neu");
    mp3.SetComment(comment);
    return mp3.WriteToFile(Wide(file)) == FileErr_None;
  };
  return {
      {"TagSetInPadding",
       {{"song.mp3", padded + small}},
       "song.mp3",
       [=](const std::string& d) { return setTitle(d + "/song.mp3", u"Neu", u""); }},
      {"TagGrownRewritten",
       {{"song.mp3", tight + small}},
       "song.mp3",
       [=](const std::string& d) { return setTitle(d + "/song.mp3", u"Neu", longComment); }},
      {"TagGrownByInsertedBlocks",
       {{"song.mp3", tight + large}},
       "song.mp3",
       [=](const std::string& d) { return setTitle(d + "/song.mp3", u"Neu", longComment); },
       true},
      {"TagRemovedRewritten",
       {{"song.mp3", padded + small}},
       "song.mp3",
       [](const std::string& d) {
         TID3v2Tag tag;
         return tag.RemoveFromFile(Wide(d + "/song.mp3")) == MP3ERR_None;
       }},
      {"TagRemovedByCollapsedBlocks",
       {{"song.mp3", TitleTagOfSize("Alt", 8192) + large}},
       "song.mp3",
       [](const std::string& d) {
         TID3v2Tag tag;
         return tag.RemoveFromFile(Wide(d + "/song.mp3")) == MP3ERR_None;
       },
       true},
      {"BothTagsSet",
       {{"song.mp3", padded + small + test_util::ID3v1Tag("Alt")}},
       "song.mp3",
       [](const std::string& d) {
         TMP3File file;
         if (file.ReadFromFile(Wide(d + "/song.mp3")) != FileErr_None) return false;
         file.SetTagWriteMode(id3_both);
         file.SetTitle(u"Neu");
         return file.WriteToFile(Wide(d + "/song.mp3")) == FileErr_None;
       }},
      // The ID3v1 tag is planned first and written last, behind blocks
      // inserted at the front; appended, it keeps the shift out.
      {"BothTagsSetByInsertedBlocks",
       {{"song.mp3", tight + large + test_util::ID3v1Tag("Alt")}},
       "song.mp3",
       [=](const std::string& d) { return setBoth(d + "/song.mp3", longComment); },
       true},
      {"BothTagsSetWithTheID3v1TagAppended",
       {{"song.mp3", tight + large}},
       "song.mp3",
       [=](const std::string& d) { return setBoth(d + "/song.mp3", longComment); }},
      {"BothTagsRemoved",
       {{"song.mp3", padded + small + test_util::ID3v1Tag("Alt")}},
       "song.mp3",
       [](const std::string& d) {
         TMP3File file;
         if (file.ReadFromFile(Wide(d + "/song.mp3")) != FileErr_None) return false;
         file.SetTagDeleteMode(id3_del_both);
         return file.RemoveFromFile(Wide(d + "/song.mp3")) == FileErr_None;
       }},
      {"JoinInFrontMovingTheAudio",
       {{"out.mp3", padded + small}, {"in1.mp3", input}},
       "out.mp3",
       [](const std::string& d) { return Join(d, {"out.mp3", "in1.mp3", "/V"}); }},
      {"JoinInFrontByInsertedBlocks",
       {{"out.mp3", padded + large}, {"in1.mp3", input}},
       "out.mp3",
       [](const std::string& d) { return Join(d, {"out.mp3", "in1.mp3", "/V"}); },
       true},
      {"JoinAppended",
       {{"out.mp3", padded + small}, {"in1.mp3", input}},
       "out.mp3",
       [](const std::string& d) { return Join(d, {"out.mp3", "in1.mp3"}); }},
      {"JoinIntoNewOutput",
       {{"in1.mp3", input}, {"in2.mp3", input2}},
       "new.mp3",
       [](const std::string& d) { return Join(d, {"new.mp3", "in1.mp3", "in2.mp3"}); }},
      {"JoinAppendedWithChapters",
       {{"out.mp3", padded + small}, {"in1.mp3", test_util::ID3v2TitleTag("Teil", 0) + input}},
       "out.mp3",
       [](const std::string& d) { return Join(d, {"out.mp3", "in1.mp3", "/K"}); }},
  };
}

// Only names directly in the folder, not in subfolders.
std::set<std::string> NamesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// True if any recorded operation inserted or collapsed a range of the file.
bool Shifted(const std::vector<platform::RecordedOperation>& operations) {
  for (const auto& operation : operations)
    if (operation.Kind == platform::OperationKind::InsertRange ||
        operation.Kind == platform::OperationKind::CollapseRange)
      return true;
  return false;
}

// The harness itself: what it records of a small run and the states it
// rebuilds from it, checked by hand.
TEST(PowerLossStates, AFlushedWriteStaysAndWhatFollowsItMayOrMayNotHaveLanded) {
  test_util::TempDir folder;
  WriteFile(folder.Path("a"), "old");
  // Starts recording in the folder and returns the files already there; here that is only "a".
  const auto before = platform::StartRecording(folder.Root());
  const platform::OpenResult a =
      platform::OpenFile(Wide(folder.Path("a")), platform::Access::ReadWrite, platform::Sharing::Exclusive);
  ASSERT_GE(a.fd, 0);
  EXPECT_EQ(platform::WriteAt(a.fd, "new", 3, 0), 3);
  EXPECT_EQ(platform::SyncFile(a.fd, nullptr), platform::Support::Done);
  platform::CloseFile(a.fd);
  const platform::OpenResult b =
      platform::OpenFile(Wide(folder.Path("b")), platform::Access::CreateNew, platform::Sharing::Exclusive);
  ASSERT_GE(b.fd, 0);
  EXPECT_EQ(platform::WriteAt(b.fd, "bb", 2, 0), 2);
  platform::CloseFile(b.fd);
  EXPECT_TRUE(platform::RenameOver(Wide(folder.Path("b")), Wide(folder.Path("c"))));
  const auto operations = platform::StopRecording();
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(operations.size(), 5u);  // write, flush, create, write, rename
  EXPECT_EQ(operations[2].Kind, platform::OperationKind::Create);
  EXPECT_EQ(operations[4].Kind, platform::OperationKind::Rename);
  EXPECT_EQ(operations[4].Target, "c");

  // Feeds in the recorded operations and the starting bytes of each file, keyed by recorded file
  // id, and gets back every state a crash could leave.
  const auto states = test_util::CrashStatesOf(before, {{before[0].File, "old"}}, operations);
  std::set<std::string> contentsOfA;
  std::set<std::string> others;
  for (const auto& state : states) {
    const std::string& bytesOfA = state.data.at(state.names.at("a"));
    contentsOfA.insert(bytesOfA);
    for (const auto& [name, file] : state.names) {
      if (name == "a") continue;
      others.insert(name + "=" + state.data.at(file));
      // Nothing after the flush can land without the flushed write.
      EXPECT_EQ(bytesOfA, "new") << name;
    }
  }
  // "nld" is a torn write in which only the first byte of "new" landed.
  EXPECT_EQ(contentsOfA, (std::set<std::string>{"old", "new", "nld"}));  // "nld": half a write
  // The new name may land without the data, the data without the rename;
  // a torn write ends what landed.
  EXPECT_EQ(others, (std::set<std::string>{"b=", "b=b", "b=bb", "c=", "c=bb"}));
}

// Runs each scenario once for real, then replays every crash state it could leave; base_ is the
// folder where states are rebuilt, and the three byte fields hold what counts as a good result.
class PowerLoss : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    if (std::getenv("TONLEIM_SANITIZED")) GTEST_SKIP() << "replays hundreds of states; not again under the sanitizers";
    services::InitLocale();
    std::string reason;
    // Returns an empty path and fills `reason` when no folder on a block-shifting file system is
    // available.
    base_ = test_util::ShiftingDirectory(&reason);
    if (base_.empty() && GetParam().blockPath)
      GTEST_SKIP() << "this change shifts blocks, and " << reason;
    // Changes that do not shift blocks can run in the system's temporary folder.
    if (base_.empty()) base_ = std::filesystem::temp_directory_path().string();
  }

  // Rebuilds the state in a folder of its own, opens the target as any
  // reader would, and judges what is left.
  void Replay(const test_util::DiskState& state, Figures& figures) {
    const Scenario& scenario = GetParam();
    test_util::TempDir folder(base_);
    for (const auto& [name, file] : state.names) {
      WriteFile(folder.Path(name), state.data.at(file));
      struct stat st {};
      ASSERT_EQ(::stat(folder.Path(name).c_str(), &st), 0);
      // Registers the rebuilt file's real device and inode as an alias of the identity that file
      // had while recording, so identity checks during the open match the recorded state.
      platform::AliasIdentity({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                              platform::IdentityDuringRecording(file));
    }
    bool answered = false;
    std::string why;
    try {
      TTagResult result;
      // The open goes through the library's read path, which recovers first; `answered` is true
      // when it returned a file.
      answered = OpenToRead(Wide(folder.Path(scenario.target)), result) != nullptr;
      why = platform::U16ToUtf8(result.Reason);
    } catch (const std::exception& error) {
      why = error.what();
    }
    // Cleared before judging, so no alias carries over to the next state.
    platform::ClearIdentityAliases();
    const std::set<std::string> left = NamesIn(folder.Root());
    std::string fault;
    // With no old file, as in a join into a new output, a missing target is the old state and not
    // a fault.
    if (left.count(scenario.target) == 0) {
      if (oldExists_) fault = "the file is gone";
    } else {
      const std::string bytes = ReadFile(folder.Path(scenario.target));
      // The target must match the changed bytes exactly, or the original bytes when there was an
      // original.
      if (bytes != newBytes_ && !(oldExists_ && bytes == oldBytes_))
        fault = "neither old nor new (" + std::to_string(bytes.size()) + " bytes)";
    }
    // Anything neither an input nor the target, such as a leftover record or copy, is a fault.
    for (const auto& name : left)
      if (name != scenario.target && scenario.files.count(name) == 0) fault += " left over: " + name;
    // Inputs must survive every state unchanged and present.
    for (const auto& [name, bytes] : scenario.files)
      if (name != scenario.target && (left.count(name) == 0 || ReadFile(folder.Path(name)) != bytes))
        fault += " input changed: " + name;
    ++figures.tried;
    if (fault.empty()) {
      ++figures.restored;
      return;
    }
    ++figures.broken;
    // Silent counts broken states in which the open still returned a file, with no error and no
    // exception.
    if (answered) ++figures.silent;
    if (figures.faults.size() < 5) figures.faults.push_back(fault + " [" + why + "]");
  }

  std::string base_;
  std::string oldBytes_;
  std::string newBytes_;
  bool oldExists_ = false;
};

TEST_P(PowerLoss, EveryCrashStateOpensAsTheOldOrTheNewFile) {
  const Scenario& scenario = GetParam();
  test_util::TempDir folder(base_);
  for (const auto& [name, bytes] : scenario.files) WriteFile(folder.Path(name), bytes);
  const auto before = platform::StartRecording(folder.Root());
  // The change runs while recording, so every file operation it makes is captured for the
  // crash-state builder.
  const bool changed = scenario.change(folder.Root());
  const auto operations = platform::StopRecording();
  ASSERT_TRUE(changed);
  std::map<int, std::string> dataBefore;
  // Maps each recorded file id to its bytes before the change, as CrashStatesOf expects.
  for (const auto& file : before) dataBefore[file.File] = scenario.files.at(file.Name);
  oldExists_ = scenario.files.count(scenario.target) > 0;
  if (oldExists_) oldBytes_ = scenario.files.at(scenario.target);
  newBytes_ = ReadFile(folder.Path(scenario.target));
  // Old and new must differ, or a restored state could not be told apart from a finished one.
  ASSERT_NE(newBytes_, oldBytes_);
  std::set<std::string> expected{scenario.target};
  for (const auto& [name, bytes] : scenario.files) expected.insert(name);
  // After a completed change, the folder must hold exactly the inputs and the target, with nothing
  // left behind.
  ASSERT_EQ(NamesIn(folder.Root()), expected);
  if (scenario.blockPath) {
    ASSERT_TRUE(Shifted(operations)) << "the change moved the bytes instead of shifting blocks";
  }

  const auto states = test_util::CrashStatesOf(before, dataBefore, operations);
  Figures figures;
  // Flushes are skipped only while replaying; the break on a fatal failure still reaches the line
  // that turns them back on.
  platform::SkipFlushes(true);
  for (const auto& state : states) {
    Replay(state, figures);
    if (HasFatalFailure()) break;
  }
  platform::SkipFlushes(false);
  const std::string line = std::string(scenario.name) + ": " + std::to_string(operations.size()) +
                           " operations, " + std::to_string(figures.tried) + " states tried, " +
                           std::to_string(figures.restored) + " restored, " +
                           std::to_string(figures.broken) + " broken (" +
                           std::to_string(figures.silent) + " silently)";
  std::cout << "[power loss] " << line << "\n";
  RecordProperty("figures", line);
  std::string faults;
  for (const auto& fault : figures.faults) faults += "\n  " + fault;
  // The summary line goes to stdout and into the test's recorded properties whether or not any
  // state broke.
  EXPECT_EQ(figures.broken, 0) << line << faults;
}

// Test names come from the scenario names, so each must be unique and usable as a test name.
INSTANTIATE_TEST_SUITE_P(Changes, PowerLoss, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace

#endif
