// Writing and removing ID3v2 tags: where the tag goes, how much padding it
// gets, what the bytes look like, and that the audio survives every failure.
#include <sys/stat.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/ChangeJournal.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"
#include "test_util/FaultInjection.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using platform::U16ToUtf8;
using platform::Utf8ToU16;
using test_util::Bytes;
using test_util::Concat;
using test_util::ID3v2TagBuilder;
using test_util::ToBytes;

// A version 3 tag header and frame header are each 10 bytes; 2048 is the cluster that Padding uses
// when none is given.
constexpr int64_t kHeaderSize = 10;
constexpr int64_t kFrameHeaderSize = 10;
constexpr int64_t kDefaultCluster = 2048;

// Bytes that stand for audio: no "ID3" or "TAG" where a reader would look.
Bytes Audio(size_t size) {
  // 131 is odd, so (i * 131 + 7) mod 256 runs through all 256 byte values once every 256 bytes; i
  // = 0 gives 7 and i = 1 gives 138.
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) & 0xFF);
  return bytes;
}

// "TAG" followed by zeros up to 128 bytes, the size the placement cases reserve when the file
// lacks such a record.
Bytes ID3v1Record() {
  Bytes record = ToBytes("TAG");
  record.resize(128, 0);
  return record;
}

// A version 3 tag of exactly `total` bytes: a title frame and padding.
Bytes OldTag(size_t total) {
  // The frame body is an encoding byte 0 and "Old", so the frame is 14 bytes and total must be at
  // least 24 to leave non-negative padding.
  const Bytes frame = test_util::FrameBytes(3, "TIT2", ToBytes(std::string("\0Old", 4)));
  return ID3v2TagBuilder(3).Add(frame).Padding(total - kHeaderSize - frame.size()).Build();
}

// A start past the end gives an empty result, and an end of npos or beyond the size runs to the
// last byte.
Bytes Slice(const Bytes& bytes, size_t from, size_t to = std::string::npos) {
  if (from > bytes.size()) return {};
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from),
               to >= bytes.size() ? bytes.end() : bytes.begin() + static_cast<ptrdiff_t>(to));
}

void AddFrame(TID3v2Tag& tag, const std::string& id, const Bytes& body) {
  // The frame is created in the tag's current major version and appended directly to the frame
  // list.
  auto frame = std::make_unique<TID3v2Frame>(id, tag.Version().Major);
  TMemoryStream data;
  data.WriteBuffer(body.data(), static_cast<int64_t>(body.size()));
  frame->SetData(data);
  tag.Frames().push_back(std::move(frame));
}

// A version 3 tag whose header and frames take exactly dataSize bytes.
void FillTo(TID3v2Tag& tag, int64_t dataSize) {
  // One PRIV frame whose body makes up the rest: dataSize 900 gives 900 - 10 - 10 = 880 bytes of
  // 'x'. This assumes 10-byte frame headers, so the tag must be version 3 or 4.
  AddFrame(tag, "PRIV", Bytes(static_cast<size_t>(dataSize - kHeaderSize - kFrameHeaderSize), 'x'));
}

std::unique_ptr<TID3v2Tag> NewTag(int64_t dataSize, bool usePadding) {
  auto tag = std::make_unique<TID3v2Tag>();
  tag->SetUsePadding(usePadding);
  // Clustered padding off makes the write pad to the fixed cluster of 2048 rather than asking the
  // file system, which the cluster cases compute against.
  tag->SetUseClusteredPadding(false);
  FillTo(*tag, dataSize);
  return tag;
}

Bytes Contents(TMemoryStream& stream) { return stream.Bytes(); }

// The vector is replaced with the stream's contents whatever the result, so callers see exactly
// what a failed write left.
TMP3Error WriteTo(TID3v2Tag& tag, Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  const TMP3Error result = tag.WriteToStream(stream);
  bytes = Contents(stream);
  return result;
}

// A new tag is used, so the removal does not depend on anything read before.
TMP3Error RemoveFrom(Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  TID3v2Tag tag;
  const TMP3Error result = tag.RemoveFromStream(stream);
  bytes = Contents(stream);
  return result;
}

TMP3Error ReadBack(TID3v2Tag& tag, const Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  return tag.ReadFromStream(stream);
}

// 1 to c bytes that make the total a multiple of c.
int64_t Padding(int64_t total, int64_t cluster = kDefaultCluster) {
  // Worked: a total of 4000 leaves 4000 mod 2048 = 1952, so padding is 96. A total of 4096 gives a
  // whole 2048, never 0.
  return cluster - total % cluster;
}

// Collects what the library shows in its error box.
class ErrorBoxRecorder {
 public:
  ErrorBoxRecorder() {
    SetErrorBoxHandler([this](const std::u16string& caption, const std::u16string& message) {
      // Both parts are converted to UTF-8 so KeptFile can search them with std::string.
      shown.push_back(U16ToUtf8(caption) + ": " + U16ToUtf8(message));
    });
  }
  ~ErrorBoxRecorder() { SetErrorBoxHandler(nullptr); }

  // The file a message says the rest of the file is kept in, or "".
  std::string KeptFile() const {
    // Returns the text between `kept in "` and the next quote from the first message that has it;
    // 9 is the length of `kept in "`. Without a closing quote it returns the rest of the line.
    for (const std::string& line : shown) {
      const size_t at = line.find("kept in \"");
      if (at == std::string::npos) continue;
      const size_t start = at + 9;
      return line.substr(start, line.find('"', start) - start);
    }
    return {};
  }

  std::vector<std::string> shown;
};

// Lists the full paths of the directory's direct entries, without descending into subdirectories.
std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().string());
  return names;
}

Bytes FileBytes(const std::string& name) { return ToBytes(test_util::ReadFile(name)); }
void PutFile(const std::string& name, const Bytes& bytes) {
  test_util::WriteFile(name, test_util::ToString(bytes));
}

// --------------------------------------------------------- where the tag goes

struct PlacementCase {
  const char* name;
  size_t oldTagSize;  // 0: no old tag
  int64_t dataSize;
  bool usePadding;
  bool inPlace;
};

TEST(ID3v2TagWrite, WritesInPlaceOnlyWhenTheOldSpaceFitsWithRoomToSpare) {
  // The old tag is reused only when padding is wanted and it exceeds the new data by more than 30
  // and at most 512000 bytes: 931 against 900 leaves 31 and fits, while 930 leaves 30 and does
  // not.
  const PlacementCase cases[] = {
      {"old 1000, new 900", 1000, 900, true, true},
      {"old 931, new 900: 31 bytes to spare", 931, 900, true, true},
      {"old 930, new 900: not more than 30 to spare", 930, 900, true, false},
      {"exactly 512000 to spare", 900 + 512000, 900, true, true},
      {"more than 512000 to spare", 900 + 512001, 900, true, false},
      {"old tag smaller than the new one", 500, 900, true, false},
      {"no padding wanted", 1000, 900, false, false},
      {"no old tag", 0, 900, true, false},
  };
  const Bytes audio = Audio(3000);
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes old = c.oldTagSize ? OldTag(c.oldTagSize) : Bytes{};
    Bytes file = Concat({old, audio});
    auto tag = NewTag(c.dataSize, c.usePadding);
    ASSERT_EQ(WriteTo(*tag, file), MP3ERR_None);

    int64_t expectedTag = c.dataSize;
    if (c.inPlace) {
      // In place the tag keeps the old tag's size, and the difference to dataSize becomes padding.
      expectedTag = static_cast<int64_t>(c.oldTagSize);
    } else if (c.usePadding) {
      // No ID3v1 tag at the end: room for one counts.
      expectedTag += Padding(c.dataSize + 3000 + 128);
    }
    // DataSize is the header and frames alone, unchanged by where the tag goes or how much padding
    // it gets.
    EXPECT_EQ(tag->DataSize(), static_cast<uint32_t>(c.dataSize));
    EXPECT_EQ(tag->Size(), static_cast<uint32_t>(expectedTag));
    EXPECT_EQ(tag->PaddingSize(), static_cast<uint32_t>(expectedTag - c.dataSize));
    ASSERT_EQ(file.size(), static_cast<size_t>(expectedTag) + audio.size());
    EXPECT_EQ(Slice(file, static_cast<size_t>(expectedTag)), audio);

    // A fresh read of the written bytes must report the same size, padding and frame data as the
    // writer's own object.
    TID3v2Tag reread;
    ASSERT_EQ(ReadBack(reread, file), MP3ERR_None);
    EXPECT_EQ(reread.Size(), tag->Size());
    EXPECT_EQ(reread.PaddingSize(), tag->PaddingSize());
    ASSERT_EQ(reread.FrameCount(), 1u);
    EXPECT_EQ(reread.Frame(0).Data(), tag->Frame(0).Data());
  }
}

struct ClusterCase {
  const char* name;
  int64_t dataSize;
  bool endsInID3v1;
  int64_t padding;
  size_t fileSize;
};

TEST(ID3v2TagWrite, PadsARewrittenFileToEndOnAClusterBoundary) {
  // Worked: 1000 + 3000 = 4000 gives 96 and a file of 4096. Without an ID3v1 record 128 are
  // reserved, so 4128 leaves 32 and gets 2016, giving a file of 6016. 1096 + 3000 = 4096 is
  // already on a boundary and gets 2048, giving 6144.
  const ClusterCase cases[] = {
      {"3000 bytes behind the tag ending in an ID3v1 tag", 1000, true, 96, 4096},
      {"3000 bytes behind the tag, no ID3v1 tag: 128 reserved", 1000, false, 2016, 6016},
      {"a total already on a boundary gets a whole cluster", 1096, true, 2048, 6144},
  };
  for (const ClusterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes rest = c.endsInID3v1 ? Concat({Audio(3000 - 128), ID3v1Record()}) : Audio(3000);
    // A 40-byte old tag is smaller than the new data, so every case rewrites the file behind a new
    // tag.
    Bytes file = Concat({OldTag(40), rest});
    auto tag = NewTag(c.dataSize, true);
    ASSERT_EQ(WriteTo(*tag, file), MP3ERR_None);
    EXPECT_EQ(tag->PaddingSize(), static_cast<uint32_t>(c.padding));
    EXPECT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(Slice(file, file.size() - rest.size()), rest);
  }
}

// With clustered padding on, the padding must equal what ClusterPadding gives for this file and a
// total of 1000 + 5000 + 128. The audio has no ID3v1 record, so 128 are reserved.
TEST(ID3v2TagWrite, ClusterSizeComesFromTheFileSystemOfTheFile) {
  test_util::TempDir dir;
  test_util::ScopedTempDirectory temp(dir.Root());
  const std::string name = dir.Path("song.mp3");
  const Bytes audio = Audio(5000);
  PutFile(name, Concat({OldTag(40), audio}));
  auto tag = NewTag(1000, true);
  tag->SetUseClusteredPadding(true);
  ASSERT_EQ(tag->WriteToFile(Utf8ToU16(name)), MP3ERR_None);
  const int64_t expected = ClusterPadding(Utf8ToU16(name), true, 1000 + 5000 + 128);
  EXPECT_EQ(tag->PaddingSize(), static_cast<uint32_t>(expected));
  EXPECT_EQ(FileBytes(name).size(), static_cast<size_t>(1000 + expected + 5000));
}

TEST(ID3v2TagWrite, WithoutPaddingTheTagIsExactlyItsFrames) {
  Bytes file = Concat({OldTag(5000), Audio(700)});
  auto tag = NewTag(900, false);
  ASSERT_EQ(WriteTo(*tag, file), MP3ERR_None);
  EXPECT_EQ(tag->Size(), tag->DataSize());
  EXPECT_EQ(tag->PaddingSize(), 0u);
  // The 5000-byte old tag is not reused because padding is off, so the file shrinks to the
  // 900-byte tag plus the audio.
  EXPECT_EQ(file.size(), 900u + 700u);
}

TEST(ID3v2TagWrite, AFileThatIsOnlyATagBecomesTheNewTagAndItsPadding) {
  Bytes file = OldTag(100);
  auto tag = NewTag(900, true);
  ASSERT_EQ(WriteTo(*tag, file), MP3ERR_None);
  // Nothing follows the tag, and a file this short reserves no ID3v1 room.
  EXPECT_EQ(file.size(), static_cast<size_t>(kDefaultCluster));
  EXPECT_EQ(tag->Size(), static_cast<uint32_t>(kDefaultCluster));
}

// A version 5 header is not a supported tag, so all of it is kept, header included, behind the new
// 200-byte tag.
TEST(ID3v2TagWrite, AnUnsupportedVersionCountsAsAudioBehindTheNewTag) {
  const Bytes unsupported = Concat({ID3v2TagBuilder(5).Padding(20).Build(), Audio(300)});
  Bytes file = unsupported;
  auto tag = NewTag(200, false);
  ASSERT_EQ(WriteTo(*tag, file), MP3ERR_None);
  EXPECT_EQ(file.size(), 200 + unsupported.size());
  EXPECT_EQ(Slice(file, 200), unsupported);
}

// A tag read with no frames gains, on writing, one title frame of encoding byte 0 and a blank. The
// frame stays in the object afterwards.
TEST(ID3v2TagWrite, AnEmptyTagGetsATitleOfOneBlankInItsVersion) {
  const struct {
    uint8_t major;
    const char* id;
  } cases[] = {{2, "TT2"}, {3, "TIT2"}, {4, "TIT2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TID3v2Tag tag;
    ASSERT_EQ(ReadBack(tag, ID3v2TagBuilder(c.major).Padding(20).Build()), MP3ERR_None);
    ASSERT_EQ(tag.FrameCount(), 0u);
    Bytes file = Audio(50);
    ASSERT_EQ(WriteTo(tag, file), MP3ERR_None);
    ASSERT_EQ(tag.FrameCount(), 1u);  // kept after the write
    EXPECT_EQ(tag.Frame(0).FrameIDString(), c.id);

    TID3v2Tag reread;
    ASSERT_EQ(ReadBack(reread, file), MP3ERR_None);
    ASSERT_EQ(reread.FrameCount(), 1u);
    EXPECT_EQ(reread.Frame(0).FrameIDString(), c.id);
    EXPECT_EQ(reread.Frame(0).Data(), ToBytes({0x00, ' '}));
  }
}

TEST(ID3v2TagWrite, ANeverReadTagIsWrittenAsVersion3WithoutPaddingAndStillDoesNotExist) {
  TID3v2Tag tag;
  AddFrame(tag, "TALB", ToBytes(std::string("\0Album", 6)));
  Bytes file = Audio(10);
  ASSERT_EQ(WriteTo(tag, file), MP3ERR_None);
  // The header written is "ID3", version 3.0 and flags 0.
  EXPECT_EQ(Slice(file, 0, 6), ToBytes({'I', 'D', '3', 3, 0, 0}));
  EXPECT_EQ(tag.PaddingSize(), 0u);  // a created tag does not pad
  EXPECT_FALSE(tag.Exists());
}

TEST(ID3v2TagWrite, AVersion4TagWithFooterIsWrittenBackWithoutIt) {
  for (const uint8_t extraFlags : {0x00, 0x80}) {
    SCOPED_TRACE(extraFlags);
    const Bytes audio = Audio(400);
    // Flags 0x10 | 0x40 | 0x20 announce a footer, an extended header and the experimental bit. The
    // version 4 extended header here counts its own size field, 6 bytes in all.
    Bytes file = Concat({ID3v2TagBuilder(4).Flags(0x10 | 0x40 | 0x20)
                             .Add(ToBytes({0, 0, 0, 6, 1, 0}))  // extended header
                             .Frame("TIT2", std::string("\0Hi", 3))
                             .Padding(60)
                             .Footer()
                             .Build(),
                         audio});
    TID3v2Tag tag;
    ASSERT_EQ(ReadBack(tag, file), MP3ERR_None);
    ASSERT_TRUE(tag.FlgFooterPresent());
    const uint32_t oldSize = tag.Size();
    tag.SetFlgUnsynch(extraFlags != 0);
    ASSERT_EQ(WriteTo(tag, file), MP3ERR_None);

    // The written flag byte carries only the unsynchronisation choice: footer, extended header and
    // experimental bits are all dropped.
    EXPECT_EQ(file[5], extraFlags);
    EXPECT_EQ(tag.Size(), oldSize);  // in place: the footer's bytes became padding
    // The tag keeps its old size, and its last 10 bytes, where the footer was, are now zero
    // padding.
    EXPECT_EQ(Slice(file, oldSize - 10, oldSize), Bytes(10, 0));
    EXPECT_EQ(Slice(file, oldSize), audio);
    TID3v2Tag reread;
    ASSERT_EQ(ReadBack(reread, file), MP3ERR_None);
    EXPECT_FALSE(reread.FlgFooterPresent());
    EXPECT_FALSE(reread.FlgExtended());
    ASSERT_EQ(reread.FrameCount(), 1u);
    EXPECT_EQ(reread.Frame(0).Data(), ToBytes(std::string("\0Hi", 3)));
  }
}

TEST(ID3v2TagWrite, UnsynchronisedTagsReadBackEqualInVersions3And4) {
  // The data contains FF E0 and FF FB, which would read as false syncs, an FF 00 that must itself
  // survive, and a final FF.
  const Bytes tricky = ToBytes({0xFF, 0xE0, 0x01, 0xFF, 0x00, 0xFF, 0xFB, 0x90, 0xFF});
  for (const uint8_t major : {3, 4}) {
    for (const bool usePadding : {false, true}) {
      SCOPED_TRACE(std::to_string(major) + (usePadding ? " padded" : " unpadded"));
      TID3v2Tag tag;
      ASSERT_EQ(ReadBack(tag, ID3v2TagBuilder(major).Padding(10).Build()), MP3ERR_None);
      tag.SetUsePadding(usePadding);
      tag.SetFlgUnsynch(true);
      AddFrame(tag, "PRIV", Concat({ToBytes("owner"), ToBytes({0}), tricky}));
      AddFrame(tag, "APIC", tricky);  // ends in FF
      const Bytes audio = Audio(100);
      Bytes file = audio;
      ASSERT_EQ(WriteTo(tag, file), MP3ERR_None);

      EXPECT_EQ(file[5], 0x80);
      // The stored frames lie between the 10-byte header and DataSize, and none of them may hold
      // an FF followed by a byte of E0 or above.
      const Bytes stored = Slice(file, kHeaderSize, tag.DataSize());
      for (size_t i = 0; i + 1 < stored.size(); ++i)
        EXPECT_FALSE(stored[i] == 0xFF && stored[i + 1] >= 0xE0) << "false sync at " << i;
      EXPECT_EQ(Slice(file, tag.Size()), audio);

      TID3v2Tag reread;
      ASSERT_EQ(ReadBack(reread, file), MP3ERR_None);
      EXPECT_TRUE(reread.FlgUnsynch());
      EXPECT_EQ(reread.Size(), tag.Size());
      EXPECT_EQ(reread.PaddingSize(), tag.PaddingSize());
      ASSERT_EQ(reread.FrameCount(), 2u);
      EXPECT_EQ(reread.Frame(0).Data(), tag.Frame(0).Data());
      EXPECT_EQ(reread.Frame(1).Data(), tricky);
    }
  }
}

TEST(ID3v2TagWrite, ATagTooLargeForItsSizeFieldIsRefusedAndNothingChanges) {
  test_util::TempDir dir;
  test_util::ScopedTempDirectory temp(dir.Root());
  const Bytes original = Concat({OldTag(100), Audio(200)});
  struct Case {
    const char* name;
    uint8_t major;
    size_t body;
  };
  // For version 2.2 a frame body of 2^24 bytes exceeds its 3-byte size field. For version 3 a body
  // of 2^28 - 9 bytes plus its 10-byte frame header makes a tag body of 2^28 + 1 bytes.
  const Case cases[] = {
      {"a version 2.2 frame past its 24-bit size", 2, (size_t{1} << 24)},
      {"a tag past 2^28 + 9 bytes", 3, (size_t{1} << 28) - 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    ASSERT_EQ(ReadBack(tag, ID3v2TagBuilder(c.major).Padding(4).Build()), MP3ERR_None);
    {
      auto frame = std::make_unique<TID3v2Frame>(c.major == 2 ? "PIC" : "APIC", c.major);
      TMemoryStream data;
      data.SetSize(static_cast<int64_t>(c.body));
      frame->SetData(data);
      tag.Frames().push_back(std::move(frame));
    }
    Bytes file = original;
    // The write is refused with ID3ERR_TagTooLarge before anything changes: the bytes are
    // identical and the temporary directory stays empty.
    EXPECT_EQ(WriteTo(tag, file), ID3ERR_TagTooLarge);
    EXPECT_EQ(file, original);
    EXPECT_TRUE(FilesIn(dir.Root()).empty());
  }
}

// ------------------------------------------------------------------- removal

TEST(ID3v2TagRemove, LeavesExactlyTheBytesBehindTheTag) {
  // Whatever form the tag takes, including a version 4 footer and a version 2.2 tag flagged
  // compressed, removal must leave exactly the bytes after it, the trailing ID3v1 record included.
  const Bytes audio = Concat({Audio(5000), ID3v1Record()});
  const struct {
    const char* name;
    Bytes tag;
  } cases[] = {
      {"version 3 with padding", OldTag(700)},
      {"version 4 with footer", ID3v2TagBuilder(4).Flags(0x10).Frame("TIT2", "xyz").Footer().Build()},
      {"version 2.2", ID3v2TagBuilder(2).Frame("TT2", "xyz").Build()},
      {"version 2.2 marked compressed", ID3v2TagBuilder(2).Flags(0x40).Padding(5).Build()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = Concat({c.tag, audio});
    EXPECT_EQ(RemoveFrom(file), MP3ERR_None);
    EXPECT_EQ(file, audio);
  }
}

TEST(ID3v2TagRemove, LeavesTheTagObjectAsItWas) {
  TID3v2Tag tag;
  ASSERT_EQ(ReadBack(tag, OldTag(300)), MP3ERR_None);
  TMemoryStream stream;
  test_util::Fill(stream, Concat({OldTag(500), Audio(10)}));
  // RemoveFromStream works on the stream's own 500-byte tag and leaves the object's state from its
  // earlier 300-byte read untouched.
  ASSERT_EQ(tag.RemoveFromStream(stream), MP3ERR_None);
  EXPECT_EQ(tag.Size(), 300u);
  EXPECT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(stream.Bytes(), Audio(10));
}

TEST(ID3v2TagRemove, AFileThatIsOnlyATagBecomesEmpty) {
  Bytes file = OldTag(400);
  EXPECT_EQ(RemoveFrom(file), MP3ERR_None);
  EXPECT_TRUE(file.empty());
}

TEST(ID3v2TagRemove, WithoutASupportedTagNothingChanges) {
  // Audio with no tag, an unsupported version 5 header and a 4-byte truncated header all count as
  // having no tag, so removal returns ID3ERR_NoTag and changes nothing.
  const Bytes cases[] = {
      Audio(300),
      Concat({ID3v2TagBuilder(5).Padding(20).Build(), Audio(300)}),
      ToBytes("ID3\x03"),
  };
  for (const Bytes& original : cases) {
    Bytes file = original;
    EXPECT_EQ(RemoveFrom(file), ID3ERR_NoTag);
    EXPECT_EQ(file, original);
  }
}

// --------------------------------------------------------------------- files

class ID3v2TagWriteFileTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so tempDir_ exists before temp_ makes its root the
  // temporary directory for the fixture's lifetime.
  ID3v2TagWriteFileTest() : temp_(tempDir_.Root()) {}

  std::string Target() const { return dir_.Path("song.mp3"); }
  std::string TempPath(const std::string& name) const { return tempDir_.Path(name); }
  std::set<std::string> TempFiles() const { return FilesIn(tempDir_.Root()); }

  test_util::TempDir dir_;
  test_util::TempDir tempDir_;

 private:
  test_util::ScopedTempDirectory temp_;
};

TEST_F(ID3v2TagWriteFileTest, MissingFilesAndDirectoriesAreNoFiles) {
  TID3v2Tag tag;
  for (const std::string& name : {dir_.Path("missing.mp3"), dir_.Root()}) {
    EXPECT_EQ(tag.WriteToFile(Utf8ToU16(name)), MP3ERR_NoFile);
    EXPECT_EQ(tag.RemoveFromFile(Utf8ToU16(name)), MP3ERR_NoFile);
  }
}

// Both a file held open with writes denied and a file with mode 0444 must fail with MP3ERR_FOpenRW
// and leave the bytes as they were.
TEST_F(ID3v2TagWriteFileTest, AFileThatCannotBeOpenedForWritingIsLeftAlone) {
  const Bytes original = Concat({OldTag(100), Audio(300)});
  PutFile(Target(), original);
  auto tag = NewTag(500, true);
  {
    // Another program reads it and lets nobody write.
    TFileStream reader(Utf8ToU16(Target()), TFileMode::ReadShareDenyWrite);
    EXPECT_EQ(tag->WriteToFile(Utf8ToU16(Target())), MP3ERR_FOpenRW);
    EXPECT_FALSE(tag->LastResult().Reason.empty());
    EXPECT_TRUE(tag->LastResult().KeptCopy.empty());
    EXPECT_EQ(tag->RemoveFromFile(Utf8ToU16(Target())), MP3ERR_FOpenRW);
    EXPECT_EQ(tag->LastResult().Code, MP3ERR_FOpenRW);
  }
  EXPECT_EQ(FileBytes(Target()), original);
#ifdef _WIN32
  GTEST_SKIP() << "file modes are POSIX; the read-only attribute is met by the join's tests";
#else
  // Root can write a 0444 file, so the check on the mode has no meaning there.
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
#endif
  ::chmod(Target().c_str(), 0444);
  EXPECT_EQ(tag->WriteToFile(Utf8ToU16(Target())), MP3ERR_FOpenRW);
  EXPECT_EQ(tag->RemoveFromFile(Utf8ToU16(Target())), MP3ERR_FOpenRW);
  EXPECT_EQ(FileBytes(Target()), original);
}

// The tag is put together in memory and the audio a change moves is kept
// beside the file: neither a write nor a removal needs a temporary directory.
TEST_F(ID3v2TagWriteFileTest, WithoutATemporaryDirectoryWriteAndRemovalWork) {
  const Bytes audio = Audio(300);
  PutFile(Target(), Concat({OldTag(100), audio}));
  // The temporary directory now names a path that does not exist.
  test_util::ScopedTempDirectory gone(dir_.Path("vanished"));
  auto tag = NewTag(500, true);
  EXPECT_EQ(tag->WriteToFile(Utf8ToU16(Target())), MP3ERR_None);
  const Bytes written = FileBytes(Target());
  ASSERT_GT(written.size(), audio.size());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), Bytes({'I', 'D', '3'}));
  EXPECT_EQ(Bytes(written.end() - static_cast<std::ptrdiff_t>(audio.size()), written.end()), audio);
  EXPECT_EQ(tag->RemoveFromFile(Utf8ToU16(Target())), MP3ERR_None);
  EXPECT_EQ(FileBytes(Target()), audio);
  // Only the target is left in its directory, so nothing kept beside it during the write or the
  // removal remains.
  EXPECT_EQ(FilesIn(dir_.Root()), std::set<std::string>{Target()});
}

TEST_F(ID3v2TagWriteFileTest, WritesAndRemovesThroughTheFileAndCleansUp) {
  const Bytes audio = Audio(10000);
  PutFile(Target(), Concat({OldTag(100), audio}));
  auto tag = NewTag(500, true);
  ASSERT_EQ(tag->WriteToFile(Utf8ToU16(Target())), MP3ERR_None);
  EXPECT_EQ(tag->Filename(), Utf8ToU16(Target()));
  EXPECT_EQ(Slice(FileBytes(Target()), tag->Size()), audio);
  // A successful write leaves the temporary directory empty, and so does the removal that follows.
  EXPECT_TRUE(TempFiles().empty());

  ASSERT_EQ(tag->RemoveFromFile(Utf8ToU16(Target())), MP3ERR_None);
  EXPECT_EQ(FileBytes(Target()), audio);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ID3v2TagWriteFileTest, APlantedLinkInTheTemporaryDirectoryIsNeverWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows; the temporary file is created new there";
#endif
  const Bytes original = Concat({OldTag(100), Audio(3000)});
  const std::string victim = dir_.Path("victim");
  struct Case {
    const char* name;
    std::vector<std::string> links;  // TagTemp names planted as links to the victim
    bool victimExists;
    TMP3Error expected;
  };
  // The names once taken in order; the names in use now have a random
  // part, so nothing planted blocks or redirects a write.
  const Case cases[] = {
      {"dangling links where the names used to go", {"TagTemp.t00", "TagTemp.t01"}, false,
       MP3ERR_None},
      {"links to an existing file", {"TagTemp.t00", "TagTemp.t01"}, true, MP3ERR_None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(victim);
    if (c.victimExists) PutFile(victim, ToBytes("victim"));
    for (const std::string& link : c.links) {
      std::filesystem::remove(TempPath(link));
      std::filesystem::create_symlink(victim, TempPath(link));
    }
    PutFile(Target(), original);
    auto tag = NewTag(500, true);
    // The write must succeed past the planted links and leave the victim's contents, or its
    // absence, unchanged.
    EXPECT_EQ(tag->WriteToFile(Utf8ToU16(Target())), c.expected);
    if (c.victimExists) {
      EXPECT_EQ(test_util::ReadFile(victim), "victim");
    } else {
      EXPECT_FALSE(std::filesystem::exists(victim));
    }
    if (c.expected != MP3ERR_None) {
      EXPECT_EQ(FileBytes(Target()), original);
    }
    // The planted links must still be links afterwards, none replaced or followed, and are removed
    // before the next case.
    for (const std::string& link : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(TempPath(link)));
      std::filesystem::remove(TempPath(link));
    }
    EXPECT_TRUE(TempFiles().empty());
  }
}

// A file: the recovery record puts it back at once, and the caller learns
// so; nothing is left anywhere.
TEST_F(ID3v2TagWriteFileTest, AWriteThatFailsWhileTheAudioIsRestoredPutsTheFileBack) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  const Bytes rest = Concat({Audio(20000), ID3v1Record()});
  const Bytes original = Concat({OldTag(100), rest});
  PutFile(Target(), original);
  auto tag = NewTag(3000, true);
  ErrorBoxRecorder box;
  TMP3Error result;
  {
    // The new tag fits under the limit; the audio behind it does not. The
    // recovery record, which holds the saved bytes of so small a file, fits.
    test_util::ScopedFileSizeLimit limit(static_cast<int64_t>(original.size()) + 1000);
    result = tag->WriteToFile(Utf8ToU16(Target()));
  }
  // The failure is reported as MP3ERR_FOpenR. RestoredFile names the target and KeptCopy stays
  // empty, because the file itself is whole again.
  EXPECT_EQ(result, MP3ERR_FOpenR);
  EXPECT_EQ(FileBytes(Target()), original);
  EXPECT_EQ(U16ToUtf8(tag->LastResult().RestoredFile), Target());
  EXPECT_TRUE(tag->LastResult().KeptCopy.empty());
  // EFBIG is the error POSIX gives for writing past the file size limit, and its message becomes
  // the reason.
  EXPECT_EQ(U16ToUtf8(tag->LastResult().Reason), std::strerror(EFBIG));
  EXPECT_TRUE(box.shown.empty()) << ::testing::PrintToString(box.shown);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_EQ(FilesIn(dir_.Root()), std::set<std::string>{Target()});
}

// A stream has no recovery record: the rest stays in a temporary file,
// which the error box and the result both name.
TEST_F(ID3v2TagWriteFileTest, AStreamWriteThatFailsWhileTheAudioIsRestoredKeepsItInANamedFile) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  const Bytes rest = Concat({Audio(20000), ID3v1Record()});
  const Bytes original = Concat({OldTag(100), rest});
  PutFile(Target(), original);
  auto tag = NewTag(3000, true);
  ErrorBoxRecorder box;
  TMP3Error result;
  {
    TFileStream stream(Utf8ToU16(Target()), TFileMode::ReadWriteShareDenyWrite);
    // Only 100 bytes over the old size, so the audio moved behind the larger tag cannot all be
    // written back.
    test_util::ScopedFileSizeLimit limit(static_cast<int64_t>(original.size()) + 100);
    result = tag->WriteToStream(stream);
  }
  EXPECT_EQ(result, MP3ERR_FOpenR);
  const std::string kept = box.KeptFile();
  ASSERT_FALSE(kept.empty()) << ::testing::PrintToString(box.shown);
  EXPECT_EQ(tag->LastResult().Code, MP3ERR_FOpenR);
  EXPECT_EQ(U16ToUtf8(tag->LastResult().KeptCopy), kept);
  EXPECT_EQ(U16ToUtf8(tag->LastResult().Reason), std::strerror(EFBIG));
  // The kept copy is in the configured temporary directory and holds exactly the bytes after the
  // old tag.
  EXPECT_EQ(std::filesystem::path(kept).parent_path(), std::filesystem::path(tempDir_.Root()));
  EXPECT_EQ(FileBytes(kept), rest);
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  // Mode 0600 leaves the kept audio readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempFiles(), std::set<std::string>{kept});
}

// Every size limit from nothing to past the new file: the result is a
// failure code or success, and the audio is in the file or in the one
// temporary file the error box names, byte for byte.
TEST_F(ID3v2TagWriteFileTest, EveryFileSizeLimitLeavesTheAudioRecoverable) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  const Bytes rest = Concat({Audio(9000), ID3v1Record()});
  const Bytes original = Concat({OldTag(200), rest});
  const int64_t dataSize = 2500;
  // rest is 9000 + 128 = 9128 and ends in an ID3v1 record, so nothing more is reserved. 2500 +
  // 9128 = 11628 leaves 1388 modulo 2048, giving padding 660 and a new file of 12288 bytes.
  const int64_t newSize = dataSize + Padding(dataSize + static_cast<int64_t>(rest.size())) +
                          static_cast<int64_t>(rest.size());
  // Limits around zero and the data size hit the first writes, and steps of 1024 up to 4096 past
  // the new size cover the rest.
  std::vector<int64_t> limits = {0, 5, 10, 100, dataSize - 1, dataSize, dataSize + 1};
  for (int64_t limit = 0; limit <= newSize + 4096; limit += 1024) limits.push_back(limit);
  // Each boundary one byte below, at and above: the size of the audio, of the old file and of the
  // new file.
  for (int64_t edge : {static_cast<int64_t>(rest.size()), static_cast<int64_t>(original.size()),
                       newSize})
    for (int64_t delta : {-1, 0, 1}) limits.push_back(edge + delta);

  for (const int64_t limit : limits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    PutFile(Target(), original);
    auto tag = NewTag(dataSize, true);
    ErrorBoxRecorder box;
    TMP3Error result;
    {
      test_util::ScopedFileSizeLimit fileSizeLimit(limit);
      result = tag->WriteToFile(Utf8ToU16(Target()));
    }
    const Bytes now = FileBytes(Target());
    const std::string kept = box.KeptFile();
    // Three outcomes are allowed: success with the audio behind the tag, a failure naming a kept
    // copy that holds the audio, or a failure after which the original is back.
    if (result == MP3ERR_None) {
      EXPECT_EQ(now.size(), static_cast<size_t>(newSize));
      EXPECT_EQ(Slice(now, tag->Size()), rest);
      EXPECT_TRUE(kept.empty());
    } else if (!kept.empty()) {
      EXPECT_TRUE(result == MP3ERR_SWrite || result == MP3ERR_FOpenR) << int{result};
      EXPECT_EQ(FileBytes(kept), rest);
      std::filesystem::remove(kept);
    } else {
      EXPECT_TRUE(result == MP3ERR_SWrite || result == ID3ERR_Cache || result == MP3ERR_FOpenR)
          << int{result};
      // Under a limit below the old file's own size even putting it back
      // fails: the record stays, and the next open (without the limit)
      // puts the file back.
      if (now != original) {
        EXPECT_EQ(RecoverFile(Utf8ToU16(Target())).Outcome, TRecoveryOutcome::Restored);
        EXPECT_LT(limit, static_cast<int64_t>(original.size()));
      }
      EXPECT_EQ(FileBytes(Target()), original);
    }
    // RecoverFile after every failure clears whatever record a failed write left, so the next
    // limit starts from a clean file.
    if (result != MP3ERR_None) RecoverFile(Utf8ToU16(Target()));
    EXPECT_TRUE(TempFiles().empty());
    // Neither the target's directory nor the temporary one may hold anything but the target.
    EXPECT_EQ(FilesIn(dir_.Root()), std::set<std::string>{Target()});
  }
}

TEST_F(ID3v2TagWriteFileTest, RemovalUnderAFileSizeLimitChangesNothingOrSucceeds) {
  TONLEIM_NEEDS_FILE_SIZE_LIMIT();
  const Bytes rest = Audio(6000);
  const Bytes original = Concat({OldTag(300), rest});
  // The limit of 100000 is above the whole file; 0, 100 and 5999 are below the 6000 bytes of audio
  // that must be moved.
  for (const int64_t limit : {int64_t{0}, int64_t{100}, int64_t{5999}, int64_t{100000}}) {
    SCOPED_TRACE(limit);
    PutFile(Target(), original);
    TID3v2Tag tag;
    TMP3Error result;
    {
      test_util::ScopedFileSizeLimit fileSizeLimit(limit);
      result = tag.RemoveFromFile(Utf8ToU16(Target()));
    }
    if (limit >= 100000) {
      EXPECT_EQ(result, MP3ERR_None);
      EXPECT_EQ(FileBytes(Target()), rest);
    } else {
      // No room for the recovery record, or for the moved audio beside it.
      EXPECT_TRUE(result == ID3ERR_Cache || result == MP3ERR_SWrite) << int{result};
      EXPECT_EQ(FileBytes(Target()), original);
    }
    EXPECT_EQ(FilesIn(dir_.Root()), std::set<std::string>{Target()});
    EXPECT_TRUE(TempFiles().empty());
  }
}

// ---------------------------------------------------- every stream operation

class ID3v2TagStreamFaultTest : public ::testing::Test {
 protected:
  // As in ID3v2TagWriteFileTest, tempDir_ is built before temp_ points the temporary directory at
  // it.
  ID3v2TagStreamFaultTest() : temp_(tempDir_.Root()) {}

  // Fails each operation on the stream in turn until one run goes through.
  template <typename Operation, typename Check>
  void FailEachOperation(const Bytes& original, Operation operation, Check check) {
    // failAt counts stream operations from 1, and each run fails only that one. The loop ends at
    // the first run whose failure never fires, which must then succeed; the assertion stops it
    // after 9999 runs.
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE("operation " + std::to_string(failAt));
      ASSERT_LT(failAt, 10000);
      test_util::TFailingStream stream;
      test_util::Fill(stream, original);
      stream.FailOperation(failAt);
      ErrorBoxRecorder box;
      const TMP3Error result = operation(stream);
      // Disarming before reading the bytes back keeps the check's own reads from failing.
      stream.Disarm();
      const std::string kept = box.KeptFile();
      check(result, stream.Bytes(), kept);
      // A kept copy must exist with mode 0600 and is deleted, so the next run's check for an empty
      // temporary directory holds.
      if (!kept.empty()) {
        struct stat st {};
        EXPECT_EQ(::stat(kept.c_str(), &st), 0);
#ifndef _WIN32  // file modes are POSIX
        EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
        std::filesystem::remove(kept);
      }
      EXPECT_TRUE(FilesIn(tempDir_.Root()).empty());
      if (!stream.Failed()) {
        EXPECT_EQ(result, MP3ERR_None);
        return;
      }
    }
  }

  test_util::TempDir tempDir_;

 private:
  test_util::ScopedTempDirectory temp_;
};

TEST_F(ID3v2TagStreamFaultTest, ARewriteKeepsTheAudioInTheStreamOrInTheReportedFile) {
  // The 150-byte old tag cannot hold 1200 bytes of data, so every run rewrites the file and moves
  // 70128 bytes of audio.
  const Bytes rest = Concat({Audio(70000), ID3v1Record()});
  const Bytes original = Concat({OldTag(150), rest});
  FailEachOperation(
      original,
      [](TStream& stream) { return NewTag(1200, true)->WriteToStream(stream); },
      [&](TMP3Error result, const Bytes& now, const std::string& kept) {
        if (result == MP3ERR_None) {
          EXPECT_EQ(Slice(now, now.size() - rest.size()), rest);
        } else if (!kept.empty()) {
          EXPECT_TRUE(result == MP3ERR_SWrite || result == MP3ERR_FOpenR) << int{result};
          EXPECT_EQ(FileBytes(kept), rest);
        } else {
          // Without a kept copy the failure is never MP3ERR_FOpenR, and the stream must be exactly
          // as it was.
          EXPECT_NE(result, MP3ERR_FOpenR);
          EXPECT_EQ(now, original);
        }
      });
}

TEST_F(ID3v2TagStreamFaultTest, AnInPlaceWriteNeverTouchesTheAudio) {
  const Bytes rest = Audio(5000);
  // 4000 against 1200 leaves 2800 bytes to spare, within the range for writing in place, so the
  // audio is never moved.
  const Bytes original = Concat({OldTag(4000), rest});
  FailEachOperation(
      original,
      [](TStream& stream) { return NewTag(1200, true)->WriteToStream(stream); },
      [&](TMP3Error result, const Bytes& now, const std::string& kept) {
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(Slice(now, now.size() - rest.size()), rest);
        // Only a failed look at the old header makes it a rewrite in front
        // of the old tag; otherwise the file keeps its size.
        if (now.size() != original.size()) {
          EXPECT_EQ(result, MP3ERR_None);
        }
      });
}

// A removal moves the whole rest forward. Success leaves exactly the rest, a failure with a kept
// copy reports ID3ERR_Cache or MP3ERR_SWrite, and any other failure leaves the stream unchanged.
TEST_F(ID3v2TagStreamFaultTest, ARemovalKeepsTheAudioInTheStreamOrInTheReportedFile) {
  const Bytes rest = Concat({Audio(70000), ID3v1Record()});
  const Bytes original = Concat({OldTag(150), rest});
  FailEachOperation(
      original, [](TStream& stream) { return TID3v2Tag().RemoveFromStream(stream); },
      [&](TMP3Error result, const Bytes& now, const std::string& kept) {
        if (result == MP3ERR_None) {
          EXPECT_EQ(now, rest);
        } else if (!kept.empty()) {
          EXPECT_TRUE(result == ID3ERR_Cache || result == MP3ERR_SWrite) << int{result};
          EXPECT_EQ(FileBytes(kept), rest);
        } else {
          EXPECT_EQ(now, original);
        }
      });
}

}  // namespace

