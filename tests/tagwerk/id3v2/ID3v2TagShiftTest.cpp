// Growing and shrinking a tag on a file system that shifts ranges: blocks
// go in or out at the start, the audio stays byte for byte where the file
// system keeps it, and the tag reads back with the frames written. Where
// the file system cannot shift, the same frames land by the moving path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/platform/FaultHook.h"
#include "tagwerk/platform/Text.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/ShiftingDir.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::ToBytes;

constexpr int64_t kHeaderSize = 10;
constexpr int64_t kFrameHeaderSize = 10;
constexpr int64_t kBlock = 4096;
constexpr int64_t kMiB = 1024 * 1024;
// Just enough behind the tag for the blocks to go in rather than the audio
// to move.
constexpr size_t kLarge = kMiB + 64 * 1024;

Bytes Audio(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
  return bytes;
}

Bytes ID3v1Record() {
  Bytes record = ToBytes("TAG");
  record.resize(128, 'v');
  return record;
}

// A version 3 tag of exactly `total` bytes: a title frame and padding.
Bytes OldTag(size_t total) {
  const Bytes frame = test_util::FrameBytes(3, "TIT2", ToBytes(std::string("\0Old", 4)));
  return test_util::ID3v2TagBuilder(3).Add(frame).Padding(total - kHeaderSize - frame.size()).Build();
}

// A version 3 tag whose header and frames take exactly dataSize bytes.
std::unique_ptr<TID3v2Tag> NewTag(int64_t dataSize, bool usePadding = true) {
  auto tag = std::make_unique<TID3v2Tag>();
  tag->SetUsePadding(usePadding);
  tag->SetUseClusteredPadding(true);
  auto frame = std::make_unique<TID3v2Frame>("PRIV", 3);
  TMemoryStream data;
  const Bytes body(static_cast<size_t>(dataSize - kHeaderSize - kFrameHeaderSize), 'x');
  data.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
  frame->SetData(data);
  tag->Frames().push_back(std::move(frame));
  return tag;
}

void WriteBytes(const std::string& name, const Bytes& bytes) {
  test_util::WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

Bytes ReadBytes(const std::string& name) {
  const std::string bytes = test_util::ReadFile(name);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes Tail(const Bytes& bytes, size_t from) {
  return from > bytes.size() ? Bytes{} : Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
}

// A file stream on a file system that cannot shift ranges, as on tmpfs.
class TNoShiftStream : public TFileStream {
 public:
  using TFileStream::TFileStream;
  TStreamSupport InsertAtFront(int64_t) override { return TStreamSupport::NotSupported; }
  TStreamSupport CollapseAtFront(int64_t) override { return TStreamSupport::NotSupported; }
};

class ID3v2TagShift : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    const std::string base = test_util::ShiftingDirectory(&reason);
    if (base.empty()) GTEST_SKIP() << reason;
    dir_ = std::make_unique<test_util::TempDir>(base);
    name_ = dir_->Path("song.mp3");
  }

  // Writes (or removes, when tag is null) under a journal, as the library's
  // file calls do, on a file system that shifts or on one that does not.
  template <typename Stream>
  TMP3Error Change(TID3v2Tag* tag) {
    Stream file(platform::Utf8ToU16(name_), TFileMode::ReadWriteShareDenyWrite);
    TChangeJournal journal(file);
    EXPECT_EQ(journal.Begin(), TChangeJournal::TStart::Started);
    TID3v2Tag remover;
    const TMP3Error result = tag ? tag->WriteToJournaledFile(file, journal)
                                 : remover.RemoveFromJournaledFile(file, journal);
    EXPECT_TRUE(result == MP3ERR_None ? journal.Commit() : journal.Rollback());
    return result;
  }

  std::unique_ptr<test_util::TempDir> dir_;
  std::string name_;
};

struct ShiftCase {
  const char* name;
  size_t oldTagSize;  // 0: no old tag
  int64_t dataSize;
  size_t audioSize;
  bool shifts;          // blocks go in or out at the start
  int64_t newTagSize;   // when it shifts
};

TEST_F(ID3v2TagShift, ATagGrowsOrShrinksByWholeBlocksAndTheAudioStays) {
  const ShiftCase cases[] = {
      {"grown past its padding", 1000, 5000, kLarge, true, 1000 + 4096},
      {"grown by exactly the room to spare", 1000, 1000 + 4096 - 31, kLarge, true, 1000 + 4096},
      {"grown by one byte more", 1000, 1000 + 4096 - 30, kLarge, true, 1000 + 8192},
      {"added where there was none", 0, 30000, kLarge, true, 32768},
      {"shrunk far below its space", 600000, 1000, kLarge, true, 600000 - 598016},
      {"grown with 1 MiB behind it: moved", 1000, 5000, kMiB, false, 0},
      {"shrunk with 1 MiB behind it: moved", 600000, 1000, kMiB, false, 0},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool withID3v1 : {true, false}) {
      SCOPED_TRACE(withID3v1 ? "with an ID3v1 tag" : "without an ID3v1 tag");
      const Bytes rest = withID3v1 ? Concat({Audio(c.audioSize - 128), ID3v1Record()})
                                   : Audio(c.audioSize);
      const Bytes before = Concat({c.oldTagSize ? OldTag(c.oldTagSize) : Bytes{}, rest});

      // The same change where the file system cannot shift: the padding rule.
      WriteBytes(name_, before);
      auto moved = NewTag(c.dataSize);
      ASSERT_EQ(Change<TNoShiftStream>(moved.get()), MP3ERR_None);
      const Bytes byMoving = ReadBytes(name_);

      WriteBytes(name_, before);
      auto tag = NewTag(c.dataSize);
      ASSERT_EQ(Change<TFileStream>(tag.get()), MP3ERR_None);
      const Bytes after = ReadBytes(name_);
      if (!c.shifts) {
        EXPECT_EQ(after, byMoving);
        continue;
      }
      EXPECT_EQ(tag->Size(), static_cast<uint32_t>(c.newTagSize));
      EXPECT_EQ(tag->PaddingSize(), static_cast<uint32_t>(c.newTagSize - c.dataSize));
      ASSERT_EQ(after.size(), static_cast<size_t>(c.newTagSize) + rest.size());
      EXPECT_TRUE(Tail(after, static_cast<size_t>(c.newTagSize)) == rest);

      // The tag reads back as the one the moving path writes, frames and all.
      TID3v2Tag shifted, reference;
      ASSERT_EQ(shifted.ReadFromFile(platform::Utf8ToU16(name_)), MP3ERR_None);
      WriteBytes(name_, byMoving);
      ASSERT_EQ(reference.ReadFromFile(platform::Utf8ToU16(name_)), MP3ERR_None);
      EXPECT_EQ(shifted.Size(), tag->Size());
      EXPECT_EQ(shifted.PaddingSize(), tag->PaddingSize());
      ASSERT_EQ(shifted.FrameCount(), reference.FrameCount());
      for (size_t i = 0; i < shifted.FrameCount(); ++i)
        EXPECT_EQ(shifted.Frame(i).Data(), reference.Frame(i).Data());
    }
  }
}

// A tag without padding is always written exactly as its frames, so it
// takes the moving path.
TEST_F(ID3v2TagShift, ATagWithoutPaddingIsMoved) {
  const Bytes before = Concat({OldTag(1000), Audio(kLarge)});
  WriteBytes(name_, before);
  auto moved = NewTag(5000, false);
  ASSERT_EQ(Change<TNoShiftStream>(moved.get()), MP3ERR_None);
  const Bytes byMoving = ReadBytes(name_);
  WriteBytes(name_, before);
  auto tag = NewTag(5000, false);
  ASSERT_EQ(Change<TFileStream>(tag.get()), MP3ERR_None);
  EXPECT_EQ(ReadBytes(name_), byMoving);
  EXPECT_EQ(tag->Size(), 5000u);
}

TEST_F(ID3v2TagShift, ARemovedTagLeavesExactlyTheBytesBehindIt) {
  const struct {
    const char* name;
    size_t tagSize;
    size_t audioSize;
  } cases[] = {
      {"a tag of whole blocks", 3 * kBlock, kLarge},
      {"a tag of whole blocks, 1 MiB behind it", 3 * kBlock, kMiB},
      {"a tag of part of a block", 3 * kBlock + 10, kLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rest = Concat({Audio(c.audioSize - 128), ID3v1Record()});
    WriteBytes(name_, Concat({OldTag(c.tagSize), rest}));
    ASSERT_EQ(Change<TFileStream>(nullptr), MP3ERR_None);
    EXPECT_TRUE(ReadBytes(name_) == rest);
    WriteBytes(name_, Concat({OldTag(c.tagSize), rest}));
    ASSERT_EQ(Change<TNoShiftStream>(nullptr), MP3ERR_None);
    EXPECT_TRUE(ReadBytes(name_) == rest);
  }
}

// Through the library's file call, which makes its own journal.
TEST_F(ID3v2TagShift, WriteToFileGrowsTheTagWithoutMovingTheAudio) {
  const Bytes rest = Audio(kLarge);
  WriteBytes(name_, Concat({OldTag(500), rest}));
  auto tag = NewTag(20000);
  ASSERT_EQ(tag->WriteToFile(platform::Utf8ToU16(name_)), MP3ERR_None);
  EXPECT_EQ(tag->Size(), 500u + 20480u);
  const Bytes after = ReadBytes(name_);
  EXPECT_TRUE(Tail(after, 500 + 20480) == rest);
  for (const auto& entry : std::filesystem::directory_iterator(dir_->Root()))
    EXPECT_EQ(entry.path().filename(), "song.mp3");
}

#ifdef TONLEIM_FAULT_HOOKS
int failAt = 0;
int operations = 0;

bool FailChosenChange(platform::FileOperation operation, int64_t, int64_t) {
  if (operation == platform::FileOperation::Read) return false;
  return ++operations == failAt;
}

// Each file operation of a grown or shrunk tag fails in turn (the shifts
// included): the write reports it and the file is as it was.
TEST_F(ID3v2TagShift, AFailureAtAnyOperationLeavesTheFileAsItWas) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "a fault harness: run in the normal build only";
#endif
  const Bytes rest = Concat({Audio(kLarge - 128), ID3v1Record()});
  const struct {
    const char* name;
    size_t oldTagSize;
    int64_t dataSize;
  } cases[] = {{"grown", 1000, 5000}, {"shrunk", 600000, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = Concat({OldTag(c.oldTagSize), rest});
    int failures = 0;
    for (int n = 1; n < 100; ++n) {
      SCOPED_TRACE("failing change " + std::to_string(n));
      WriteBytes(name_, before);
      auto tag = NewTag(c.dataSize);
      failAt = n;
      operations = 0;
      platform::SetFaultHook(FailChosenChange);
      const TMP3Error result = tag->WriteToFile(platform::Utf8ToU16(name_));
      platform::SetFaultHook(nullptr);
      if (operations < n) {
        EXPECT_EQ(result, MP3ERR_None);
        break;
      }
      ++failures;
      // A failure while the record goes away comes after the change is
      // on the disk; every other leaves the file as it was.
      const Bytes now = ReadBytes(name_);
      if (result != MP3ERR_None) {
        EXPECT_TRUE(now == before);
      }
      RecoverFile(platform::Utf8ToU16(name_));
      const Bytes recovered = ReadBytes(name_);
      EXPECT_TRUE(recovered == before || (result == MP3ERR_None && recovered == now));
      for (const auto& entry : std::filesystem::directory_iterator(dir_->Root()))
        EXPECT_EQ(entry.path().filename(), "song.mp3");
    }
    EXPECT_GT(failures, 5);
  }
}
#endif

}  // namespace
