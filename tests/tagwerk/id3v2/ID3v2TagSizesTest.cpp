/*
 * Checks that TID3v2TagSizes gives the same outcome as a full TID3v2Tag read of the same bytes,
 * down to its result, the read error it lets out, sizes, padding, frame count, version, flags and
 * error-box messages. The templated Read runs either reader on a memory stream, catches
 * EReadError, and collects the boxes through a handler set only for that read; Sizes is compared
 * as a whole with a defaulted ==. Rows gives the expected outcome of each case, and further tests
 * cover a read that follows another, a tag of many empty frames, and reading from a file.
 */
#include "tagwerk/id3v2/ID3v2TagSizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "tagwerk/id3v2/ID3v2Tag.h"
#include "tagwerk/io/Streams.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/TagHelpers.h"
#include "test_util/ID3v2Builder.h"
#include "test_util/TempDir.h"

using namespace tagwerk;

namespace {

using test_util::Bytes;
using test_util::Concat;
using test_util::FrameBytes;
using test_util::ID3v2TagBuilder;
using test_util::ToBytes;

// What either reader tells about a tag; `raised` when the read error of a
// plainly stored body cut short left the reader.
struct Sizes {
  // What ReadFromStream returned; it stays MP3ERR_None when the read ended by exception instead.
  TMP3Error result;
  // True when EReadError left the reader, as in "plain body shorter than declared".
  bool raised;
  bool exists;
  uint32_t size;
  uint32_t padding;
  bool usePadding;
  size_t frames;
  uint8_t major;
  bool unsynch, compression, extended, experimental, footer, unknown;
  std::u16string errorBoxes;  // the messages shown, one after the other

  // Defaulted, so every field, the message text included, must match for one EXPECT_EQ to pass.
  bool operator==(const Sizes&) const = default;
};

template <typename Reader>
Sizes Read(Reader& reader, const Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  TMP3Error result = MP3ERR_None;
  bool raised = false;
  std::u16string errorBoxes;
  // Each box adds one line, "caption: message", so two boxes give two lines in shown order.
  SetErrorBoxHandler([&errorBoxes](const std::u16string& caption, const std::u16string& message) {
    errorBoxes += caption + u": " + message + u"\n";
  });
  try {
    result = reader.ReadFromStream(stream);
  } catch (const EReadError&) {
    raised = true;
  }
  // Cleared before returning, since the handler holds a reference to a local that ends with this
  // call.
  SetErrorBoxHandler(nullptr);
  // Taken after the read whether it returned or threw, so the comparison also covers what each
  // reader is left holding after an exception.
  return {result,
          raised,
          reader.Exists(),
          reader.Size(),
          reader.PaddingSize(),
          reader.UsePadding(),
          reader.FrameCount(),
          reader.Version().Major,
          reader.FlgUnsynch(),
          reader.FlgCompression(),
          reader.FlgExtended(),
          reader.FlgExperimental(),
          reader.FlgFooterPresent(),
          reader.FlgUnknown(),
          errorBoxes};
}

// For failure output only; it shows a subset of the fields, not the flags or messages.
std::string Describe(const Sizes& s) {
  return "result " + std::to_string(s.result) + (s.raised ? " raised" : "") + " exists " +
         std::to_string(s.exists) + " size " + std::to_string(s.size) + " padding " +
         std::to_string(s.padding) + "/" + std::to_string(s.usePadding) + " frames " +
         std::to_string(s.frames);
}

struct Row {
  const char* name;
  Bytes bytes;
  TMP3Error result;
  bool raised;
  bool exists;
  uint32_t size;
  size_t frames;
  bool usePadding;
  uint32_t padding;
};

// An encoding byte 0, then the text: "Titel" gives 10 + 1 + 5 = 16 bytes in version 3 and 6 + 1 +
// 5 = 12 in version 2.
Bytes TextFrame(uint8_t version, const std::string& id, const std::string& text) {
  return FrameBytes(version, id, Concat({ToBytes({0}), ToBytes(text)}));
}

// One row of the reading outcome table each, plus the cases that decide
// where a frame ends: unsynchronised bodies, prefixes, sizes past the end.
std::vector<Row> Rows() {
  const Bytes title3 = TextFrame(3, "TIT2", "Titel");  // 16 bytes
  const Bytes title4 = TextFrame(4, "TIT2", "Titel");
  const Bytes title2 = TextFrame(2, "TT2", "Titel");  // 12 bytes
  // Worked sizes: "frames then padding" is 10 + 16 + 500 = 526; "frames fill the body" is 10 + 16
  // + 16 = 42, with no padding, so usePadding is false; "invalid identifier" is 10 + 16 + 4 + 6 =
  // 36, and the four bytes of "tit2" count as padding with the six, giving 10; "version 2 frames"
  // is 10 + 12 + 12 + 1 = 35; "frame cut short" is 10 + 16 + 11 = 37, its TALB declaring 50 bytes
  // with one present.
  return {
      {"stream shorter than 10 bytes", ToBytes("ID3\x03"), MP3ERR_SRead, false, false, 0, 0, true, 0},
      {"no ID3 marker", ToBytes(std::string("TAG\x03\0\0\0\0\0\0", 10)), ID3ERR_NoTag, false, false, 0,
       0, true, 0},
      {"size bytes not syncsafe", Concat({ToBytes(std::string("ID3\x03\0\0\x00\x00\x80\x10", 10)), TextFrame(3, "TIT2", "Titel")}),
       ID3ERR_NoTag, false, false, 0, 0, true, 0},
      {"size bytes all FF", Concat({ToBytes(std::string("ID3\x04\0\0\xFF\xFF\xFF\xFF", 10)), Bytes(40, 0)}),
       ID3ERR_NoTag, false, false, 0, 0, true, 0},
      {"major version 5", ID3v2TagBuilder(5).Padding(4).Build(), ID3ERR_Invalid_Header, false, false,
       0, 0, true, 0},
      {"version 2 compressed", ID3v2TagBuilder(2).Flags(0x40).Add(title2).Build(),
       ID3ERR_Compression, false, true, 22, 0, true, 0},
      {"extended header size bytes missing", ID3v2TagBuilder(3).Flags(0x40).DeclaredSize(20).Build(),
       MP3ERR_SRead, false, true, 30, 0, true, 0},
      {"plain body shorter than declared", ID3v2TagBuilder(3).Add(title3).DeclaredSize(100).Build(),
       MP3ERR_None, true, true, 110, 0, true, 0},
      {"unsynchronised body shorter than declared",
       ID3v2TagBuilder(3).Flags(0x80).Add(title3).DeclaredSize(100).Build(), MP3ERR_None, false, true,
       110, 1, true, 84},
      {"frame cut short", ID3v2TagBuilder(3).Add(title3).Add(FrameBytes(3, "TALB", ToBytes("x"), 0, 0, 50)).Build(),
       MP3ERR_SRead, false, true, 37, 1, false, 0},
      {"frames then padding", ID3v2TagBuilder(3).Add(title3).Padding(500).Build(), MP3ERR_None, false,
       true, 526, 1, true, 500},
      {"frames fill the body", ID3v2TagBuilder(3).Add(title3).Add(title3).Build(), MP3ERR_None, false,
       true, 42, 2, false, 0},
      {"invalid identifier ends the frames",
       ID3v2TagBuilder(3).Add(title3).Add(ToBytes("tit2")).Padding(6).Build(), MP3ERR_None, false, true,
       36, 1, true, 10},
      {"declared size 0", ID3v2TagBuilder(3).DeclaredSize(0).Build(), MP3ERR_None, false, true, 10, 0,
       false, 0},
      {"version 4 footer", ID3v2TagBuilder(4).Flags(0x10).Add(title4).Footer().Build(), MP3ERR_None,
       false, true, 36, 1, false, 0},
      {"version 4 extended header of 6", ID3v2TagBuilder(4).Flags(0x40).Add(test_util::Syncsafe(6))
           .Add(ToBytes({0, 0})).Add(title4).Build(), MP3ERR_None, false, true, 32, 1, false, 0},
      {"version 3 extended header of 6", ID3v2TagBuilder(3).Flags(0x40).Add(test_util::BigEndian32(6))
           .Add(Bytes(6, 0)).Add(title3).Padding(3).Build(), MP3ERR_None, false, true, 39, 1, true, 3},
      {"extended header past the body", ID3v2TagBuilder(3).Flags(0x40).Add(test_util::BigEndian32(900))
           .Padding(20).Build(), MP3ERR_None, false, true, 34, 0, false, 0},
      {"version 2 frames", ID3v2TagBuilder(2).Add(title2).Add(title2).Padding(1).Build(), MP3ERR_None,
       false, true, 35, 2, true, 1},
      {"version 3 unsynchronised, FF 00 pairs",
       ID3v2TagBuilder(3).Flags(0x80).Add(ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0, 0xFF, 0,
                                                   0xE0, 0xFF, 0, 0})).Padding(2).Build(),
       MP3ERR_None, false, true, 29, 1, true, 4},
      {"version 4 frame unsynchronised",
       ID3v2TagBuilder(4).Add(FrameBytes(4, "TIT2", ToBytes({0, 'a', 0xFF, 0, 0xFF, 0, 'b'}), 0, 0x02))
           .Add(title4).Build(), MP3ERR_None, false, true, 43, 2, false, 0},
      {"version 4 unsynchronised frame shorter than its prefix",
       ID3v2TagBuilder(4).Add(FrameBytes(4, "TIT2", ToBytes({0xFF, 0, 0xFF, 0}), 0, 0x03)).Build(),
       ID3ERR_Unclassified, false, true, 24, 0, false, 0},
      {"version 3 negative size", ID3v2TagBuilder(3).Add(FrameBytes(3, "TIT2", Bytes(4, 0), 0, 0,
                                                                    0x80000000u)).Build(),
       ID3ERR_Unclassified, false, true, 24, 0, false, 0},
      {"version 3 grouped frame", ID3v2TagBuilder(3).Add(FrameBytes(3, "TIT2", ToBytes({7, 0, 'a'}), 0,
                                                                    0x20)).Padding(1).Build(),
       MP3ERR_None, false, true, 24, 1, true, 1},
      {"version 3 compressed frame is kept whole",
       ID3v2TagBuilder(3).Add(FrameBytes(3, "TIT2", ToBytes({1, 2, 3}), 0, 0x80)).Add(title3).Build(),
       MP3ERR_None, false, true, 39, 2, false, 0},
      {"frame reaching far past an unsynchronised body",
       ID3v2TagBuilder(3).Flags(0x80).Add(FrameBytes(3, "TIT2", Bytes(2, 0), 0, 0, 70000))
           .DeclaredSize(80000).Build(), MP3ERR_SRead, false, true, 80010, 0, false, 0},
      {"frame reaching a little past an unsynchronised body",
       ID3v2TagBuilder(3).Flags(0x80).Add(FrameBytes(3, "TIT2", Bytes(2, 0), 0, 0, 60000))
           .DeclaredSize(70000).Build(), MP3ERR_None, false, true, 70010, 1, true, 9990},
  };
}

// Both readers are reused across rows, so every row also relies on a read starting over, which
// ReadStartsOverWhateverCameBefore checks on its own.
TEST(ID3v2TagSizes, GivesWhatTheFullReadGivesInEveryOutcome) {
  TID3v2Tag tag;
  TID3v2TagSizes sizes;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const Sizes full = Read(tag, row.bytes);
    const Sizes only = Read(sizes, row.bytes);
    EXPECT_EQ(only, full) << "sizes: " << Describe(only) << "\nfull:  " << Describe(full);
    // Besides matching each other, both readers must give the row's own values, so a fault shared
    // by both still fails.
    EXPECT_EQ(only.result, row.result);
    EXPECT_EQ(only.raised, row.raised);
    EXPECT_EQ(only.exists, row.exists);
    EXPECT_EQ(only.size, row.size);
    EXPECT_EQ(only.frames, row.frames);
    EXPECT_EQ(only.usePadding, row.usePadding);
    EXPECT_EQ(only.padding, row.padding);
  }
}

TEST(ID3v2TagSizes, ReadStartsOverWhateverCameBefore) {
  TID3v2TagSizes sizes;
  // A version 4 tag with a footer, one frame and padding, so the next read must clear each of
  // these.
  Read(sizes, ID3v2TagBuilder(4).Flags(0x10).Add(TextFrame(4, "TIT2", "a")).Padding(9).Footer().Build());
  const Sizes after = Read(sizes, ToBytes(std::string("TAG\x03\0\0\0\0\0\0", 10)));
  EXPECT_FALSE(after.exists);
  EXPECT_EQ(after.size, 0u);
  EXPECT_EQ(after.frames, 0u);
  EXPECT_EQ(after.padding, 0u);
  EXPECT_FALSE(after.footer);
  // A failed read leaves the major version at 3, not the 4 of the read before.
  EXPECT_EQ(after.major, 3);
}

// Many empty frames: the full read builds one object per frame; the sizes
// are the same, from a walk that keeps none of them.
TEST(ID3v2TagSizes, ManyEmptyFramesInAnUnsynchronisedTag) {
  for (uint8_t flags : {0x00, 0x80}) {
    SCOPED_TRACE(flags);
    ID3v2TagBuilder builder(2);
    builder.Flags(flags);
    // Six bytes each: a version 2 frame ID and a size of zero, so no body follows.
    for (int i = 0; i < 30000; ++i) builder.Add(ToBytes({'A', 'A', 'A', 0, 0, 0}));
    // One frame whose two-byte body is FF 00, then five bytes of padding; with flags 0x80 that
    // pair is read back as one byte.
    builder.Add(ToBytes({'B', 'B', 'B', 0, 0, 2, 0xFF, 0})).Padding(5);
    const Bytes bytes = builder.Build();
    TID3v2Tag tag;
    TID3v2TagSizes sizes;
    const Sizes full = Read(tag, bytes);
    EXPECT_EQ(Read(sizes, bytes), full);
    // 30000 empty frames plus the BBB frame.
    EXPECT_EQ(full.frames, 30001u);
    EXPECT_EQ(full.padding, flags == 0 ? 5u : 4u);  // FF 00 restored takes a padding byte
  }
}

TEST(ID3v2TagSizes, ReadFromFile) {
  test_util::TempDir dir;
  const std::string path = dir.Path("tagged.mp3");
  const Bytes bytes = ID3v2TagBuilder(3).Add(TextFrame(3, "TIT2", "Titel")).Padding(100).Build();
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TID3v2TagSizes sizes;
  ASSERT_EQ(sizes.ReadFromFile(platform::Utf8ToU16(path)), MP3ERR_None);
  // The file holds nothing but the tag, so its size is the whole file: 10 + 16 + 100.
  EXPECT_EQ(sizes.Size(), bytes.size());
  EXPECT_EQ(sizes.PaddingSize(), 100u);

  // A missing file changes nothing.
  EXPECT_EQ(sizes.ReadFromFile(platform::Utf8ToU16(dir.Path("missing.mp3"))), MP3ERR_NoFile);
  EXPECT_EQ(sizes.Size(), bytes.size());

  // A plainly stored body cut short: the file's read error, sizes kept.
  const std::string cut = dir.Path("cut.mp3");
  {
    std::ofstream out(cut, std::ios::binary);
    // Only the first 40 of the 126 bytes: the header and the title frame are whole, most of the
    // padding is not.
    out.write(reinterpret_cast<const char*>(bytes.data()), 40);
  }
  EXPECT_EQ(sizes.ReadFromFile(platform::Utf8ToU16(cut)), MP3ERR_FOpenR);
  EXPECT_TRUE(sizes.Exists());
  // The size still comes from the header, 126, even though the file ends at 40.
  EXPECT_EQ(sizes.Size(), bytes.size());
}

}  // namespace
