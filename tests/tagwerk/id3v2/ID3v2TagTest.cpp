/*
 * Tests how TID3v2Tag reads a tag from a memory stream or a file, and what state it leaves behind.
 * Each case builds tag bytes with the test builder and reads them. It then checks the result code
 * together with existence, size, version, header flags, frame list, padding and the error box. The
 * helpers copy bytes into a fresh stream, list frame identifiers in order, and record error-box
 * text through a handler that lives as long as the recorder. The file tests write their inputs
 * into a temporary directory owned by the fixture and read them back by UTF-16 path.
 */
#include "tagwerk/id3v2/ID3v2Tag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tagwerk/platform/Text.h"
#include "tagwerk/support/ErrorBox.h"
#include "tagwerk/support/Exceptions.h"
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

// Each call copies the bytes into a new memory stream, so no position or content carries over
// between reads. Exceptions thrown by the read reach the caller, which the EReadError case in
// StateAfterReadForEveryOutcome relies on.
TMP3Error ReadBytes(TID3v2Tag& tag, const Bytes& bytes) {
  TMemoryStream stream;
  test_util::Fill(stream, bytes);
  return tag.ReadFromStream(stream);
}

// Identifiers come back in the order the tag holds its frames, so comparing these vectors checks
// order as well as membership.
std::vector<std::string> FrameIDs(const TID3v2Tag& tag) {
  std::vector<std::string> ids;
  for (const auto& frame : tag.Frames()) ids.push_back(frame->FrameIDString());
  return ids;
}

// Returns the frame's stored data bytes as they are, with no encoding byte removed; index must be
// below FrameCount().
std::string FrameText(const TID3v2Tag& tag, size_t index) {
  return test_util::ToString(tag.Frame(index).Data());
}

// Collects what the library would show in its error box.
class ErrorBoxRecorder {
 public:
  // The lambda captures this, so the installed handler points into this object until the
  // destructor resets it to nullptr. A box with caption u"Error" and message u"Range check error"
  // is stored as u"Error: Range check error".
  ErrorBoxRecorder() {
    SetErrorBoxHandler([this](const std::u16string& caption, const std::u16string& message) {
      shown.push_back(caption + u": " + message);
    });
  }
  ~ErrorBoxRecorder() { SetErrorBoxHandler(nullptr); }
  std::vector<std::u16string> shown;
};

// The state both a new tag and a cleared one must show: version 3.0, every header flag off, zero
// size and padding, clustered padding on and no frames. UsePadding is checked by the callers
// because it differs: false after construction, true after Clear.
void ExpectCleared(const TID3v2Tag& tag) {
  EXPECT_EQ(tag.Version().Major, 3);
  EXPECT_EQ(tag.Version().Minor, 0);
  EXPECT_FALSE(tag.Exists());
  EXPECT_FALSE(tag.FlgUnsynch());
  EXPECT_FALSE(tag.FlgCompression());
  EXPECT_FALSE(tag.FlgExtended());
  EXPECT_FALSE(tag.FlgExperimental());
  EXPECT_FALSE(tag.FlgFooterPresent());
  EXPECT_FALSE(tag.FlgUnknown());
  EXPECT_EQ(tag.Size(), 0u);
  EXPECT_EQ(tag.PaddingSize(), 0u);
  EXPECT_TRUE(tag.UseClusteredPadding());
  EXPECT_EQ(tag.FrameCount(), 0u);
}

TEST(ID3v2Tag, DefaultsAfterCreateAndClear) {
  TID3v2Tag tag;
  ExpectCleared(tag);
  EXPECT_FALSE(tag.UsePadding()) << "a tag never read is written without padding";
  EXPECT_FALSE(tag.AlwaysWriteUnicode());
  EXPECT_FALSE(tag.AutoCorrectCodepage());
  EXPECT_EQ(tag.CharCode().Description, u"System default");
  EXPECT_EQ(tag.CharCode().CodePage, 0u);
  EXPECT_EQ(tag.Filename(), u"");

  // These settings are changed before the read so the test can show that Clear keeps the text
  // settings but resets UseClusteredPadding back to true.
  tag.SetAlwaysWriteUnicode(true);
  tag.SetAutoCorrectCodepage(true);
  tag.SetCharCode(TCodePage{u"Latin 1", 28591, 3});
  tag.SetUseClusteredPadding(false);
  // Version 4.1 with flags 0x90 (unsynchronisation and footer), so the read sets several header
  // fields that Clear must reset.
  ASSERT_EQ(ReadBytes(tag, ID3v2TagBuilder(4, 1).Flags(0x90).Frame("TIT2", "x").Footer().Build()),
            MP3ERR_None);
  ASSERT_EQ(tag.FrameCount(), 1u);
  tag.Clear();
  ExpectCleared(tag);
  // Unlike a freshly constructed tag, a cleared one reports UsePadding as true.
  EXPECT_TRUE(tag.UsePadding());
  // The text settings survive.
  EXPECT_TRUE(tag.AlwaysWriteUnicode());
  EXPECT_TRUE(tag.AutoCorrectCodepage());
  EXPECT_EQ(tag.CharCode().CodePage, 28591u);
}

// One row of the read table: the input, the expected result, and the state the tag must hold after
// the read.
struct ReadOutcome {
  const char* name;
  Bytes input;
  std::optional<TMP3Error> result;  // nullopt: EReadError raised to the caller
  bool exists;
  // Size() counts the 10-byte header plus the declared body, not what the stream really holds:
  // declaring 100 body bytes gives 110 even if fewer follow.
  uint32_t tagSize;
  std::vector<std::string> frames;
  bool usePadding;
  uint32_t paddingSize;
};

TEST(ID3v2Tag, StateAfterReadForEveryOutcome) {
  const Bytes tit2 = FrameBytes(3, "TIT2", ToBytes("abc"));  // 13 bytes
  const Bytes talb = FrameBytes(3, "TALB", ToBytes("de"));   // 12 bytes
  // Worked sizes: "frames then padding" is 10 + 13 + 20 = 43. "Frames then an invalid identifier"
  // is 10 + 13 + 4 + 12 = 39, and all 16 bytes from "tALB" on become padding. "Unsynchronised body
  // shorter than declared" declares 100 but holds 13, so 87 are padding and the read succeeds
  // where the plain body throws. "Frame cut short" keeps only the TIT2 read before the frame that
  // declares 50 bytes but holds 2.
  const ReadOutcome cases[] = {
      {"stream shorter than a header", ToBytes("ID3\x03"), MP3ERR_SRead, false, 0, {}, true, 0},
      {"no ID3 marker", Concat({ToBytes("TAG"), Bytes(20, 0)}), ID3ERR_NoTag, false, 0, {}, true,
       0},
      {"major version 5", ID3v2TagBuilder(5).Add(tit2).Build(), ID3ERR_Invalid_Header, false, 0,
       {}, true, 0},
      {"major version 1", ID3v2TagBuilder(1).Add(tit2).Build(), ID3ERR_Invalid_Header, false, 0,
       {}, true, 0},
      {"version 2 compression", ID3v2TagBuilder(2).Flags(0x40).Frame("TT2", "abc").Build(),
       ID3ERR_Compression, true, 19, {}, true, 0},
      {"extended header size bytes missing",
       ID3v2TagBuilder(3).Flags(0x40).DeclaredSize(10).Add(ToBytes({0, 0})).Build(), MP3ERR_SRead,
       true, 20, {}, true, 0},
      {"plain body shorter than declared",
       ID3v2TagBuilder(3).DeclaredSize(100).Add(tit2).Build(), std::nullopt, true, 110, {}, true,
       0},
      {"unsynchronised body shorter than declared",
       ID3v2TagBuilder(3).Flags(0x80).DeclaredSize(100).Add(tit2).Build(), MP3ERR_None, true, 110,
       {"TIT2"}, true, 87},
      {"frame cut short", ID3v2TagBuilder(3).Add(tit2).Add(FrameBytes(3, "TALB", ToBytes("de"), 0,
                                                                        0, 50)).Build(),
       MP3ERR_SRead, true, 35, {"TIT2"}, false, 0},
      {"frames then padding", ID3v2TagBuilder(3).Add(tit2).Padding(20).Build(), MP3ERR_None, true,
       43, {"TIT2"}, true, 20},
      {"frames then an invalid identifier",
       ID3v2TagBuilder(3).Add(tit2).Add(ToBytes("tALB")).Add(talb).Build(), MP3ERR_None, true, 39,
       {"TIT2"}, true, 16},
      {"frames fill the body", ID3v2TagBuilder(3).Add(tit2).Add(talb).Build(), MP3ERR_None, true,
       35, {"TIT2", "TALB"}, false, 0},
      {"declared size 0", ID3v2TagBuilder(3).Build(), MP3ERR_None, true, 10, {}, false, 0},
  };
  // A new tag per case keeps the state from one outcome out of the next.
  for (const ReadOutcome& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    // An empty expected result means the read must throw EReadError rather than return a code.
    if (c.result) {
      EXPECT_EQ(ReadBytes(tag, c.input), *c.result);
    } else {
      EXPECT_THROW(ReadBytes(tag, c.input), EReadError);
    }
    EXPECT_EQ(tag.Exists(), c.exists);
    EXPECT_EQ(tag.Size(), c.tagSize);
    EXPECT_EQ(FrameIDs(tag), c.frames);
    EXPECT_EQ(tag.UsePadding(), c.usePadding);
    EXPECT_EQ(tag.PaddingSize(), c.paddingSize);
    // Byte 3 of the input is the major version byte of the header; the tag reports it only when it
    // counts as existing.
    if (c.exists) {
      EXPECT_EQ(tag.Version().Major, c.input[3]);
    }
  }
}

// The same flag bit means different things per major version, so each case reads one header and
// renders the six flag getters as a string of 0s and 1s.
TEST(ID3v2Tag, HeaderFlagsPerVersion) {
  struct Case {
    uint8_t major;
    uint8_t flags;
    const char* expected;  // unsynch, compression, extended, experimental, footer, unknown
  };
  // Worked bits: version 2 treats 0x20 and 0x01 as unknown. Version 3 reads 0x20 as experimental
  // and 0x10 as unknown. Version 4 reads 0x10 as the footer and 0x08 as unknown. Version 4 with
  // 0xB0 = 0x80 | 0x20 | 0x10 sets unsynchronisation, experimental and footer.
  const Case cases[] = {
      {2, 0x80, "100000"}, {2, 0x20, "000001"}, {2, 0x01, "000001"},
      {3, 0x20, "000100"}, {3, 0x10, "000001"}, {3, 0x80, "100000"},
      {4, 0x20, "000100"}, {4, 0x10, "000010"}, {4, 0x08, "000001"},
      {4, 0xB0, "100110"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.major) + " flags " + std::to_string(c.flags));
    TID3v2Tag tag;
    // Minor version 7 and 12 bytes of padding let the test confirm that no flag disturbs the minor
    // version or the padding count.
    const Bytes input = ID3v2TagBuilder(c.major, 7).Flags(c.flags).Padding(12).Build();
    // Only version 4 treats 0x10 as a footer, and only then does the stream get 10 zero bytes more
    // after the body, so the footer the flag announces is present.
    const bool footer = (c.flags & 0x10) && c.major == 4;
    TMemoryStream stream;
    test_util::Fill(stream, footer ? Concat({input, Bytes(10, 0)}) : input);
    EXPECT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
    std::string actual;
    for (bool flag : {tag.FlgUnsynch(), tag.FlgCompression(), tag.FlgExtended(),
                      tag.FlgExperimental(), tag.FlgFooterPresent(), tag.FlgUnknown()})
      actual += flag ? '1' : '0';
    EXPECT_EQ(actual, c.expected);
    EXPECT_EQ(tag.Version().Minor, 7);
    EXPECT_EQ(tag.PaddingSize(), 12u) << "undefined flag bits change nothing else";
  }
}

// A version 4 frame with body "abc" is 13 bytes; the header and footer add 10 each, giving 33. The
// trailing "audio" bytes lie outside the tag. With frames filling the body there is no padding, so
// UsePadding is false.
TEST(ID3v2Tag, FooterCountsInTheSizeButIsNeitherFrameNorPadding) {
  TID3v2Tag tag;
  const Bytes input =
      ID3v2TagBuilder(4).Flags(0x10).Add(FrameBytes(4, "TIT2", ToBytes("abc"))).Footer().Build();
  ASSERT_EQ(ReadBytes(tag, Concat({input, ToBytes("audio")})), MP3ERR_None);
  EXPECT_EQ(tag.Size(), 13u + 20u);
  EXPECT_EQ(FrameIDs(tag), std::vector<std::string>{"TIT2"});
  EXPECT_EQ(tag.PaddingSize(), 0u);
  EXPECT_FALSE(tag.UsePadding());
}

TEST(ID3v2Tag, ExtendedHeaderIsSkippedByItsVersionsRule) {
  struct Case {
    const char* name;
    uint8_t major;
    Bytes extended;
    std::vector<std::string> frames;
    uint32_t padding;
  };
  const Bytes v3Frame = FrameBytes(3, "TIT2", ToBytes("x"));
  const Bytes v4Frame = FrameBytes(4, "TIT2", ToBytes("x"));
  // In the last case the reader skips 6 bytes after the size field: the 2 zeros plus the frame's
  // "TIT2". That leaves the remaining 7 of the 11-byte frame (size, flags, 'x') to be counted as
  // padding.
  const Case cases[] = {
      // Version 3 counts the bytes behind the size field.
      {"v3 size 6 skips 6", 3, Concat({ToBytes({0, 0, 0, 6}), Bytes(6, 0xEE)}), {"TIT2"}, 0},
      // Version 4 counts the whole extended header, size field included.
      {"v4 size 6 skips 2 more", 4, Concat({ToBytes({0, 0, 0, 6}), Bytes(2, 0xEE)}), {"TIT2"}, 0},
      {"v4 size below 4 skips nothing more", 4, ToBytes({0, 0, 0, 2}), {"TIT2"}, 0},
      // Too short an extended header eats the frame's identifier.
      {"v3 size 6 with only 2 bytes", 3, Concat({ToBytes({0, 0, 0, 6}), Bytes(2, 0x00)}), {}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    // Header flag 0x40 marks an extended header in versions 3 and 4, so the extended bytes follow
    // the tag header directly.
    const Bytes input =
        ID3v2TagBuilder(c.major).Flags(0x40).Add(c.extended).Add(c.major == 3 ? v3Frame : v4Frame).Build();
    EXPECT_EQ(ReadBytes(tag, input), MP3ERR_None);
    EXPECT_TRUE(tag.FlgExtended());
    EXPECT_EQ(FrameIDs(tag), c.frames);
    EXPECT_EQ(tag.PaddingSize(), c.padding);
  }
}

// The extended header declares 100 bytes, but the declared body holds only 4 + 6 = 10. The skip
// stops at the body's end, Size stays 20, and the 200 'A' bytes after the tag are never parsed as
// frames.
TEST(ID3v2Tag, ExtendedHeaderReachingPastTheTagLeavesAnEmptyBody) {
  TID3v2Tag tag;
  const Bytes input = Concat(
      {ID3v2TagBuilder(3).Flags(0x40).Add(ToBytes({0, 0, 0, 100})).Padding(6).Build(), Bytes(200, 0x41)});
  EXPECT_EQ(ReadBytes(tag, input), MP3ERR_None);
  EXPECT_EQ(tag.Size(), 20u);
  EXPECT_EQ(tag.FrameCount(), 0u);
  EXPECT_FALSE(tag.UsePadding());
}

TEST(ID3v2Tag, PaddingStartsWhereAnIdentifierCannotBegin) {
  struct Case {
    const char* name;
    uint8_t major;
    Bytes afterFrame;
    size_t frames;
    uint32_t padding;
  };
  // Padding is every byte from the first position that cannot start an identifier, even when later
  // bytes look like a frame: in the first case the zero and the following "TALB" give 1 + 4 = 5.
  // Worked counts for the rest: "TiT2xxxxxxxx" gives 12 and "TIT 1234" gives 8. Four bytes with
  // 0xC4 give 4, three bytes too short for a version 3 identifier give 3, and two bytes for
  // version 2 give 2.
  const Case cases[] = {
      {"zero byte", 3, Concat({Bytes(1, 0), ToBytes("TALB")}), 1, 5},
      {"lower-case letter", 3, ToBytes("TiT2xxxxxxxx"), 1, 12},
      {"blank", 3, ToBytes("TIT 1234"), 1, 8},
      {"byte above ASCII", 3, ToBytes({'T', 'I', 0xC4, '2'}), 1, 4},
      {"fewer bytes than an identifier", 3, ToBytes("TAL"), 1, 3},
      {"version 2 identifiers are three long", 2, ToBytes("TA"), 1, 2},
      {"digits are fine, then zeros", 4, Concat({FrameBytes(4, "TPE1", ToBytes("y")), Bytes(7, 0)}),
       2, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    // Version 2 identifiers are three characters, so its first frame is TT2 rather than TIT2.
    const Bytes first = FrameBytes(c.major, c.major == 2 ? "TT2" : "TIT2", ToBytes("x"));
    EXPECT_EQ(ReadBytes(tag, ID3v2TagBuilder(c.major).Add(first).Add(c.afterFrame).Build()),
              MP3ERR_None);
    EXPECT_EQ(tag.FrameCount(), c.frames);
    EXPECT_TRUE(tag.UsePadding());
    EXPECT_EQ(tag.PaddingSize(), c.padding);
  }
}

TEST(ID3v2Tag, UnsynchronisedBodiesOfVersions2And3AreRestoredAsAWhole) {
  struct Case {
    const char* name;
    uint8_t major;
    Bytes body;
    Bytes data;
  };
  // Each frame declares the size of its restored data, which shows that the whole body is restored
  // before frames are parsed. In the first case 4 stored bytes FF 00 E0 41 become the 3 declared
  // ones FF E0 41. Only a zero directly after FF is dropped, so FF 00 00 keeps the second zero,
  // and a final FF with nothing after it stays.
  const Case cases[] = {
      {"v3 FF 00 E0", 3, ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 3, 0, 0, 0xFF, 0x00, 0xE0, 0x41}),
       ToBytes({0xFF, 0xE0, 0x41})},
      {"v2 FF 00 E0", 2, ToBytes({'T', 'T', '2', 0, 0, 3, 0xFF, 0x00, 0xE0, 0x41}),
       ToBytes({0xFF, 0xE0, 0x41})},
      {"a final FF is kept", 3, ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0, 0x41, 0xFF}),
       ToBytes({0x41, 0xFF})},
      {"FF 00 00 keeps one zero", 3,
       ToBytes({'T', 'I', 'T', '2', 0, 0, 0, 2, 0, 0, 0xFF, 0x00, 0x00}), ToBytes({0xFF, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TID3v2Tag tag;
    EXPECT_EQ(ReadBytes(tag, ID3v2TagBuilder(c.major).Flags(0x80).Add(c.body).Build()), MP3ERR_None);
    ASSERT_EQ(tag.FrameCount(), 1u);
    EXPECT_EQ(test_util::Hex(tag.Frame(0).Data()), test_util::Hex(c.data));
    // Size counts the stored, unsynchronised bytes, which are one more than the restored ones in
    // the FF 00 cases.
    EXPECT_EQ(tag.Size(), 10u + c.body.size());
    EXPECT_EQ(tag.PaddingSize(), 0u);
  }
}

// In version 4 the tag flag 0x80 alone changes no frame data. Only TALB, built with 0x02 in its
// frame flags, has its FF 00 collapsed, while TIT2 keeps FF 00 E0.
TEST(ID3v2Tag, Version4UndoesUnsynchronisationOnlyFrameByFrame) {
  TID3v2Tag tag;
  const Bytes input = ID3v2TagBuilder(4)
                          .Flags(0x80)
                          .Add(FrameBytes(4, "TIT2", ToBytes({0xFF, 0x00, 0xE0})))
                          .Add(FrameBytes(4, "TALB", ToBytes({0xFF, 0x00, 0xE0}), 0, 0x02))
                          .Build();
  ASSERT_EQ(ReadBytes(tag, input), MP3ERR_None);
  ASSERT_EQ(tag.FrameCount(), 2u);
  EXPECT_EQ(test_util::Hex(tag.Frame(0).Data()), "FF 00 E0");
  EXPECT_EQ(test_util::Hex(tag.Frame(1).Data()), "FF E0");
}

TEST(ID3v2Tag, CutOffUnsynchronisedBodyGivesFramesTheZerosTheyReachInto) {
  // The frame declares 6 bytes of which the file holds 2; the declared body
  // runs 44 bytes past the file's end.
  TID3v2Tag tag;
  // The file holds 12 body bytes of the declared 56, and 56 - 12 = 44 bytes are missing.
  const Bytes input = ID3v2TagBuilder(3)
                          .Flags(0x80)
                          .DeclaredSize(56)
                          .Add(FrameBytes(3, "TIT2", ToBytes("ab"), 0, 0, 6))
                          .Build();
  ASSERT_EQ(ReadBytes(tag, input), MP3ERR_None);
  ASSERT_EQ(tag.FrameCount(), 1u);
  // The 4 body bytes past the file's end are filled with zeros, as the unsynchronised case fills
  // the missing rest of the declared body.
  EXPECT_EQ(test_util::Hex(tag.Frame(0).Data()), "61 62 00 00 00 00");
  EXPECT_EQ(tag.Size(), 66u);
  EXPECT_TRUE(tag.UsePadding());
  // The frame takes its 10-byte header plus 6 body bytes, 16 of the 56, and the remaining 40 zeros
  // count as padding.
  EXPECT_EQ(tag.PaddingSize(), 56u - 16u);
}

TEST(ID3v2Tag, AFrameNeedingFarMoreZerosThanTheFileHoldsIsCutShort) {
  // A few bytes of file must not make the reader reserve megabytes of
  // zeros: such a frame counts as one that cannot be read completely.
  struct Case {
    const char* name;
    Bytes input;
    TMP3Error result;
    size_t bodySize;  // of the last frame read, when the read succeeds
  };
  // The frame declares 0x0FFFFFFF bytes, is marked unsynchronised by 0x02, and holds just "ab".
  const Bytes v4UnsyncFrame = FrameBytes(4, "TALB", ToBytes("ab"), 0, 0x02, 0x0FFFFFFF);
  // A frame reaching 200,000 bytes into the zeros is refused with MP3ERR_SRead, while 60,000 is
  // filled and read in full.
  const std::vector<Case> cases = {
      {"v4 frame unsynchronised, 256 MB declared, 2 bytes held",
       ID3v2TagBuilder(4).Frame("TIT2", "x").Add(v4UnsyncFrame).Build(), MP3ERR_SRead, 0},
      {"v3 tag unsynchronised and cut short, frame 200,000 bytes into the zeros",
       ID3v2TagBuilder(3).Flags(0x80).DeclaredSize(0x0FFFFFF0).Frame("TIT2", "x")
           .Add(FrameBytes(3, "TALB", ToBytes("ab"), 0, 0, 200000)).Build(),
       MP3ERR_SRead, 0},
      {"v3 tag unsynchronised and cut short, frame 60,000 bytes into the zeros",
       ID3v2TagBuilder(3).Flags(0x80).DeclaredSize(70000).Frame("TIT2", "x")
           .Add(FrameBytes(3, "TALB", ToBytes("ab"), 0, 0, 60000)).Build(),
       MP3ERR_None, 60000},
  };
  for (const auto& c : cases) {
    TID3v2Tag tag;
    EXPECT_EQ(ReadBytes(tag, c.input), c.result) << c.name;
    EXPECT_TRUE(tag.Exists()) << c.name;
    // On a refused frame the frames before it stay, and the tag still exists.
    if (c.result == MP3ERR_None) {
      EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TALB"})) << c.name;
      EXPECT_EQ(tag.Frame(1).Data().size(), c.bodySize) << c.name;
    } else {
      EXPECT_EQ(FrameIDs(tag), std::vector<std::string>{"TIT2"}) << c.name;
    }
  }
}

TEST(ID3v2Tag, CutOffUnsynchronisedBodyEndingInFFLosesOneZero) {
  // Stored: frame header, 'A', FF, then the file ends. The first missing
  // zero pairs with the FF and is dropped, so the body is one byte shorter.
  TID3v2Tag tag;
  const Bytes input = ID3v2TagBuilder(3)
                          .Flags(0x80)
                          .DeclaredSize(20)
                          .Add(FrameBytes(3, "TIT2", ToBytes({'A', 0xFF}), 0, 0, 4))
                          .Build();
  ASSERT_EQ(ReadBytes(tag, input), MP3ERR_None);
  ASSERT_EQ(tag.FrameCount(), 1u);
  EXPECT_EQ(test_util::Hex(tag.Frame(0).Data()), "41 FF 00 00");
  // The body is 20 bytes stored, one less after the dropped zero, and the frame takes 10 + 4 = 14
  // of those 19, leaving 5 as padding.
  EXPECT_EQ(tag.PaddingSize(), 20u - 1u - 14u);
}

TEST(ID3v2Tag, FrameFailingOtherwiseShowsTheErrorBox) {
  ErrorBoxRecorder box;
  TID3v2Tag tag;
  // A frame size of 0x80000000 fails in a way other than a short read: the read returns
  // ID3ERR_Unclassified and shows exactly one error box.
  const Bytes input = ID3v2TagBuilder(3)
                          .Frame("TIT2", "abc")
                          .Add(FrameBytes(3, "TALB", ToBytes("de"), 0, 0, 0x80000000u))
                          .Build();
  EXPECT_EQ(ReadBytes(tag, input), ID3ERR_Unclassified);
  // Frames read before the failing one are kept, and the tag still counts as existing.
  EXPECT_EQ(FrameIDs(tag), std::vector<std::string>{"TIT2"});
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0], u"Error: Range check error");
  EXPECT_TRUE(tag.Exists());
}

TEST(ID3v2Tag, ShortReadsAreNotShownInTheErrorBox) {
  ErrorBoxRecorder box;
  TID3v2Tag tag;
  // Both a 3-byte stream and a frame declaring 9 body bytes with none present end in MP3ERR_SRead
  // without any box.
  EXPECT_EQ(ReadBytes(tag, ToBytes("ID3")), MP3ERR_SRead);
  EXPECT_EQ(ReadBytes(tag, ID3v2TagBuilder(3).Add(FrameBytes(3, "TIT2", {}, 0, 0, 9)).Build()),
            MP3ERR_SRead);
  EXPECT_TRUE(box.shown.empty());
}

// Frames read into the tag take its three text settings. A later change on the tag reaches
// existing frames for the code page and AutoCorrectCodepage, but not for AlwaysWriteUnicode.
TEST(ID3v2Tag, FramesInheritTheTagsTextSettings) {
  TID3v2Tag tag;
  tag.SetAlwaysWriteUnicode(true);
  tag.SetAutoCorrectCodepage(true);
  tag.SetCharCode(TCodePage{u"Cyrillic", 1251, 5});
  ASSERT_EQ(ReadBytes(tag, ID3v2TagBuilder(3).Frame("TIT2", "a").Frame("TALB", "b").Build()),
            MP3ERR_None);
  for (const auto& frame : tag.Frames()) {
    EXPECT_TRUE(frame->AlwaysWriteUnicode());
    EXPECT_TRUE(frame->AutoCorrectCodepage());
    EXPECT_EQ(frame->CharCode().CodePage, 1251u);
  }
  tag.SetCharCode(TCodePage{u"Greek", 1253, 6});
  tag.SetAutoCorrectCodepage(false);
  tag.SetAlwaysWriteUnicode(false);
  for (const auto& frame : tag.Frames()) {
    EXPECT_EQ(frame->CharCode().CodePage, 1253u);
    EXPECT_FALSE(frame->AutoCorrectCodepage());
    EXPECT_TRUE(frame->AlwaysWriteUnicode()) << "existing frames keep their own setting";
  }
}

// A tag of millions of tiny frames must not cost a heap copy of the code
// page record, or any other heap block beside the object, per frame.
TEST(ID3v2Tag, FramesShareOneCodePageRecordAndKeepTheirHeaderInline) {
  TID3v2Tag tag;
  // Two empty version 2 frames, each a bare 6-byte header of identifier and zero size.
  ASSERT_EQ(ReadBytes(tag, ID3v2TagBuilder(2).Add(ToBytes({'A', 'A', 'A', 0, 0, 0}))
                               .Add(ToBytes({'B', 'B', 'B', 0, 0, 0}))
                               .Build()),
            MP3ERR_None);
  ASSERT_EQ(tag.FrameCount(), 2u);
  // Equal addresses mean both frames refer to one code page record rather than each holding a
  // copy.
  EXPECT_EQ(&tag.Frame(0).CharCode(), &tag.Frame(1).CharCode());
  // Header() returns the frame's header bytes as read.
  EXPECT_EQ(tag.Frame(1).Header(), ToBytes({'B', 'B', 'B', 0, 0, 0}));
  tag.SetCharCode(TCodePage{u"Greek", 1253, 6});
  // After SetCharCode the frames still share one record, and it is the tag's own.
  EXPECT_EQ(&tag.Frame(0).CharCode(), &tag.Frame(1).CharCode());
  EXPECT_EQ(&tag.Frame(0).CharCode(), &tag.CharCode());
  // Object and pointer of an empty frame stay within 64 bytes of malloc
  // chunk: about 12 bytes of memory per byte of a tag of empty version 2
  // frames, the smallest there are.
  static_assert(sizeof(TID3v2Frame) <= 56);
}

// The stream is left at position 17 before the read, yet the tag at byte 0 is found.
TEST(ID3v2Tag, TheTagIsLookedForAtByteZeroWhateverThePosition) {
  TID3v2Tag tag;
  TMemoryStream stream;
  test_util::Fill(stream, ID3v2TagBuilder(3).Frame("TIT2", "abc").Build());
  stream.SetPosition(17);
  EXPECT_EQ(tag.ReadFromStream(stream), MP3ERR_None);
  EXPECT_EQ(FrameText(tag, 0), "abc");
}

// The failed second read leaves the cleared state, including UsePadding true, so nothing from the
// version 4 tag with its 0x20 flag and padding survives.
TEST(ID3v2Tag, EveryReadStartsFromAClearedTag) {
  TID3v2Tag tag;
  ASSERT_EQ(ReadBytes(tag, ID3v2TagBuilder(4).Flags(0x20).Frame("TIT2", "a").Padding(3).Build()),
            MP3ERR_None);
  EXPECT_EQ(ReadBytes(tag, ToBytes("no tag here at all")), ID3ERR_NoTag);
  ExpectCleared(tag);
  EXPECT_TRUE(tag.UsePadding());
}

class ID3v2TagFileTest : public ::testing::Test {
 protected:
  // Writes the bytes into the fixture's temporary directory and returns the path in the UTF-16
  // form that ReadFromFile takes.
  std::u16string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.Path(name);
    test_util::WriteFile(path, test_util::ToString(bytes));
    return platform::Utf8ToU16(path);
  }
  test_util::TempDir dir_;
};

// Size is the header (10), the "Titel" frame (10 + 5 = 15) and 4 bytes of padding. The MPEG-like
// bytes after the tag are not counted.
TEST_F(ID3v2TagFileTest, ReadsATagAndRemembersTheName) {
  const std::u16string name =
      Write("song.mp3", Concat({ID3v2TagBuilder(3).Frame("TIT2", "Titel").Padding(4).Build(),
                                ToBytes({0xFF, 0xFB, 0x90, 0x00})}));
  TID3v2Tag tag;
  EXPECT_EQ(tag.ReadFromFile(name), MP3ERR_None);
  EXPECT_EQ(tag.Filename(), name);
  EXPECT_EQ(tag.Size(), 10u + 15u + 4u);
  EXPECT_EQ(FrameText(tag, 0), "Titel");
}

// Told apart from a file that cannot be opened: the file did open, and the
// tag it holds is cut short.
TEST_F(ID3v2TagFileTest, DeclaredSizeBeyondTheFileIsAReadErrorWithTheSizeKept) {
  // The file holds only the 15-byte frame of the 5000 declared. Read from a file this returns
  // MP3ERR_SRead with a reason, whereas a short plain body in a memory stream throws EReadError.
  const std::u16string name =
      Write("short.mp3", ID3v2TagBuilder(3).DeclaredSize(5000).Frame("TIT2", "abc").Build());
  TID3v2Tag tag;
  EXPECT_EQ(tag.ReadFromFile(name), MP3ERR_SRead);
  EXPECT_EQ(tag.LastResult().Code, MP3ERR_SRead);
  EXPECT_EQ(tag.LastResult().Reason, u"The tag declares more bytes than the file holds.");
  EXPECT_TRUE(tag.Exists());
  // The declared size is kept as 5000 + 10 even though no frame was parsed.
  EXPECT_EQ(tag.Size(), 5010u);
  EXPECT_EQ(tag.FrameCount(), 0u);
}

// A failed open changes nothing: the frames and Filename of the earlier successful read remain.
TEST_F(ID3v2TagFileTest, MissingFileLeavesThePreviousTagInPlace) {
  const std::u16string name = Write("a.mp3", ID3v2TagBuilder(3).Frame("TIT2", "keep").Build());
  TID3v2Tag tag;
  ASSERT_EQ(tag.ReadFromFile(name), MP3ERR_None);
  EXPECT_EQ(tag.ReadFromFile(platform::Utf8ToU16(dir_.Path("missing.mp3"))), MP3ERR_NoFile);
  EXPECT_EQ(FrameText(tag, 0), "keep");
  EXPECT_EQ(tag.Filename(), name);
  // A directory fails the same way as a missing file.
  EXPECT_EQ(tag.ReadFromFile(platform::Utf8ToU16(dir_.Root())), MP3ERR_NoFile) << "a directory";
}

// While holder has the file open exclusively, the read reports MP3ERR_FOpenR and fills both the
// code and a non-empty reason in LastResult.
TEST_F(ID3v2TagFileTest, FileLockedAgainstReadersIsAnOpenFailure) {
  const std::u16string name = Write("locked.mp3", ID3v2TagBuilder(3).Frame("TIT2", "x").Build());
  TFileStream holder(name, TFileMode::ReadWriteExclusive);
  TID3v2Tag tag;
  EXPECT_EQ(tag.ReadFromFile(name), MP3ERR_FOpenR);
  EXPECT_EQ(tag.LastResult().Code, MP3ERR_FOpenR);
  EXPECT_FALSE(tag.LastResult().Reason.empty()) << "the system's reason for the refused open";
}

}  // namespace
