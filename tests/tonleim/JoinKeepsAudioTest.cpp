// Whatever way a join takes into an existing output (appending, /V moving
// the old audio, /V inserting blocks at the start) and whatever it does to
// the tag (/K chapters, /T tags taken over), the output's audio afterwards
// is the old output's frames and the inputs' frames, byte for byte, in
// order: a tag written back over the new audio, or audio of an input read
// half-changed, shows up here.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/Locale.h"
#include "tagwerk/platform/FaultHook.h"
#include "test_util/MpegFrames.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"
#include "tonleim/InProcessJoin.h"

namespace {

using test_util::CbrFrames;
using test_util::ReadFile;
using test_util::WriteFile;

constexpr size_t kFrame = test_util::kCbr128Length;

int64_t ID3v2SizeOf(const std::string& file) {
  if (file.compare(0, 3, "ID3") != 0) return 0;
  int64_t size = 0;
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<uint8_t>(file[i]) & 0x7F);
  return size + 10;
}

// The file's audio: what lies between its ID3v2 tag and its ID3v1 record,
// without a summary frame at its start.
std::string AudioOf(const std::string& file) {
  const size_t start = static_cast<size_t>(ID3v2SizeOf(file));
  size_t end = file.size();
  if (end >= start + 128 && file.compare(end - 128, 3, "TAG") == 0) end -= 128;
  std::string audio = start < end ? file.substr(start, end - start) : std::string();
  if (audio.size() >= kFrame && (audio.compare(36, 4, "Xing") == 0 || audio.compare(36, 4, "Info") == 0))
    audio.erase(0, kFrame);
  return audio;
}

int shifts = 0;

#ifdef TONLEIM_FAULT_HOOKS
bool CountShifts(tagwerk::platform::FileOperation operation, int64_t, int64_t count) {
  if (operation == tagwerk::platform::FileOperation::Shift && count > 0) ++shifts;
  return false;
}
#endif

enum class TWay { Append, Moving, Blocks };
enum class TOldTag { None, SmallPadding, LargePadding };

struct TJoinWay {
  const char* name;
  TWay way;
};
struct TTagOptions {
  const char* name;
  std::vector<std::string> arguments;
};
struct TOutputTag {
  const char* name;
  TOldTag tag;
};

class JoinKeepsAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string base = test_util::ShiftingDirectory(&reason);
    // Without range insertion the block rows would silently take the
    // moving path and prove nothing about the block path.
    if (base.empty()) GTEST_SKIP() << "no file system here inserts ranges at a file's start: " << reason;
    dir_ = std::make_unique<test_util::TempDir>(base);
    services::InitLocale();
  }

  std::string Path(const std::string& name) const { return dir_->Path(name); }

  std::unique_ptr<test_util::TempDir> dir_;
};

TEST_F(JoinKeepsAudio, TheOutputHoldsTheOldAndTheNewFramesInOrder) {
#ifndef TONLEIM_FAULT_HOOKS
  GTEST_SKIP() << "telling the block path from the moving one needs the fault hooks";
#else
  const TJoinWay ways[] = {{"append", TWay::Append}, {"/V moving", TWay::Moving}, {"/V blocks", TWay::Blocks}};
  const TTagOptions options[] = {{"plain", {}}, {"/K", {"/K"}}, {"/K /T", {"/K", "/T"}}};
  const TOutputTag tags[] = {{"no ID3v2", TOldTag::None},
                             {"small padding", TOldTag::SmallPadding},
                             {"300 KB padding", TOldTag::LargePadding}};
  const std::string in1 = CbrFrames(25, 0x31);
  const std::string in2 = CbrFrames(40, 0x32);
  for (const auto& way : ways) {
    for (const auto& option : options) {
      for (const auto& tag : tags) {
        SCOPED_TRACE(std::string(way.name) + ", " + option.name + ", " + tag.name);
        // Below 1 MiB behind the tag the audio moves; above, blocks go in.
        const std::string old = CbrFrames(way.way == TWay::Blocks ? 3000 : 400, 0x21);
        const std::string oldTag = tag.tag == TOldTag::None           ? std::string()
                                   : tag.tag == TOldTag::SmallPadding ? test_util::ID3v2TitleTag("Alt", 100)
                                                                      : test_util::ID3v2TitleTag("Alt", 300000);
        WriteFile(Path("out.mp3"), oldTag + old + test_util::ID3v1Tag("Alt"));
        WriteFile(Path("in1.mp3"), test_util::ID3v2TitleTag("Eins", 20) + in1);
        WriteFile(Path("in2.mp3"), test_util::ID3v2TitleTag("Zwei", 20) + in2);
        std::vector<std::string> arguments = {"out.mp3", "in1.mp3", "in2.mp3"};
        if (way.way != TWay::Append) arguments.push_back("/V");
        arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());

        shifts = 0;
        tagwerk::platform::SetFaultHook(CountShifts);
        const test_util::JoinRun run = test_util::JoinInProcess(dir_->Root(), arguments);
        tagwerk::platform::SetFaultHook(nullptr);
        ASSERT_EQ(run.status, 0) << run.shown;

        const std::string expected = way.way == TWay::Append ? old + in1 + in2 : in1 + in2 + old;
        const std::string audio = AudioOf(ReadFile(Path("out.mp3")));
        EXPECT_EQ(audio.size() / kFrame, expected.size() / kFrame) << "frames (the playing time)";
        EXPECT_TRUE(audio == expected) << "the audio is not the frames joined in order";
        // The block path inserts blocks where the padding cannot take the
        // new audio (300 KB can: nothing is inserted, nothing moves); the
        // moving path and appending never insert. A new tag in front of an
        // output without one is the tag writer's shift, not the join's.
        if (tag.tag == TOldTag::SmallPadding) {
          EXPECT_EQ(shifts > 0, way.way == TWay::Blocks) << "the join took the other path";
        }
      }
    }
  }
#endif
}

}  // namespace
